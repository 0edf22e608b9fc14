// Windows: the window's accessibility tree for UI Automation (a11y/win/uia_win32.cc) and MSAA
// (a11y/win/msaa_win32.cc), handed out from WM_GETOBJECT of GLFW's window, whose window procedure
// is wrapped here. Readers call the objects on threads of their own; the objects answer from
// the snapshot kept in a11yWinShared, never from the window's records. Events are raised on the
// UI thread as each new snapshot is published.
#define GLFW_EXPOSE_NATIVE_WIN32
#include "gui/a11y/win/adapter_win32.h"

#include <objbase.h>
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <utility>

namespace zel {

struct a11yAdapter {
  a11yShared S;
  WNDPROC Previous = nullptr;
  IRawElementProviderSimple* Root = nullptr;  // the fragment root handed to UI Automation
  a11ySnapshot Last;                          // the snapshot before the newest (old values)
  bool ComJoined = false;                     // this thread's CoInitializeEx is ours to undo
};

namespace {

const wchar_t kProp[] = L"zel.a11y";

uiaApi loadUia() {
  uiaApi a;
  // From System32 only (the program's folder may hold anything); absent before Windows 7 and
  // where the platform update is missing: then only MSAA answers.
  HMODULE m = LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!m) return a;
  auto get = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
        reinterpret_cast<void*>(GetProcAddress(m, name)));
  };
  get(a.ReturnRawElementProvider, "UiaReturnRawElementProvider");
  get(a.HostProviderFromHwnd, "UiaHostProviderFromHwnd");
  get(a.RaiseAutomationEvent, "UiaRaiseAutomationEvent");
  get(a.RaisePropertyChanged, "UiaRaiseAutomationPropertyChangedEvent");
  get(a.RaiseStructureChanged, "UiaRaiseStructureChangedEvent");
  get(a.ClientsAreListening, "UiaClientsAreListening");
  get(a.DisconnectProvider, "UiaDisconnectProvider");  // Windows 8 and later
  // Windows 10 1709 and later; older systems announce through the live region alone.
  get(a.RaiseNotification, "UiaRaiseNotificationEvent");
  get(a.ReservedNotSupported, "UiaGetReservedNotSupportedValue");
  return a;
}

LRESULT CALLBACK a11yWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* a = static_cast<a11yAdapter*>(GetPropW(hwnd, kProp));
  if (!a) return DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == WM_GETOBJECT && a->S->tree()) {
    // lParam is a 32-bit object id sign-extended or not, depending on the sender: compare
    // its low 32 bits, as the documentation of WM_GETOBJECT asks.
    const LONG object = LONG(DWORD(lp));
    if (object == kUiaRootObjectId && a->Root && a->S->Uia.usable()) {
      return a->S->Uia.ReturnRawElementProvider(hwnd, wp, lp, a->Root);
    }
    if (object == OBJID_CLIENT) {
      IAccessible* acc = newMsaaObject(a->S, kA11yWindow);
      // LresultFromObject takes its own reference for the client.
      LRESULT r = LresultFromObject(__uuidof(IAccessible), wp, acc);
      acc->Release();
      return r;
    }
  }
  return CallWindowProcW(a->Previous, hwnd, msg, wp, lp);
}

void raiseUia(a11yAdapter* a, const a11yTree& now, const winA11yEvent& e) {
  const uiaApi& u = a->S->Uia;
  const a11yNode* n = now.find(e.Node);
  if (!n) return;
  IRawElementProviderSimple* p = newUiaProvider(a->S, e.Node);
  switch (e.UiaEvent) {
    case kUiaPropertyChangedEvent:
      if (u.RaisePropertyChanged) {
        const a11yNode* before = a->Last ? a->Last->find(e.Node) : nullptr;
        VARIANT oldV = before ? uiaPropertyValue(*a->Last, *before, e.UiaProperty) : VARIANT{};
        VARIANT newV = uiaPropertyValue(now, *n, e.UiaProperty);
        u.RaisePropertyChanged(p, e.UiaProperty, oldV, newV);
        VariantClear(&oldV);
        VariantClear(&newV);
      }
      break;
    case kUiaStructureChangedEvent:
      if (u.RaiseStructureChanged) {
        int id[2] = {kUiaAppendRuntimeId, int(e.Node)};
        u.RaiseStructureChanged(p, kUiaChildrenInvalidated, id, 2);
      }
      break;
    case kUiaNotificationEvent:
      if (u.RaiseNotification) {
        BSTR text = toBstr(e.Text);
        BSTR activity = SysAllocString(L"zel.status");
        u.RaiseNotification(p, kUiaNotificationOther, kUiaMostRecent, text, activity);
        SysFreeString(text);
        SysFreeString(activity);
      }
      break;
    case kUiaFocusChangedEvent:
    case kUiaTextChangedEvent:
    case kUiaTextSelectionChangedEvent:
    case kUiaLiveRegionChangedEvent:
      if (u.RaiseAutomationEvent) u.RaiseAutomationEvent(p, EVENTID(e.UiaEvent));
      break;
    default:
      break;
  }
  p->Release();
}

}  // namespace

a11yAdapter* startA11yAdapter(GLFWwindow* win, a11yPost post) {
  return startA11yForWindow(glfwGetWin32Window(win), std::move(post));
}

a11yAdapter* startA11yForWindow(HWND hwnd, a11yPost post) {
  if (!hwnd) return nullptr;
  // The UI thread joins the multithreaded apartment: readers' calls then run on COM's own
  // threads (the objects are built for that) instead of waiting for this thread's next message.
  // RPC_E_CHANGED_MODE: some part already chose; calls then follow that choice.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  auto* a = new a11yAdapter;
  a->ComJoined = SUCCEEDED(hr);
  a->S = std::make_shared<a11yWinShared>();
  a->S->Window = hwnd;
  a->S->Post = std::move(post);
  a->S->Uia = loadUia();
  if (a->S->Uia.usable()) a->Root = newUiaProvider(a->S, kA11yWindow);
  SetPropW(hwnd, kProp, a);
  a->Previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&a11yWndProc)));
  return a;
}

void publishA11y(a11yAdapter* a, a11ySnapshot tree, const std::vector<a11yEvent>& events) {
  if (!a || !tree) return;
  {
    std::lock_guard<std::mutex> lock(a->S->Mu);
    a->S->Tree = tree;
  }
  const uiaApi& u = a->S->Uia;
  auto winEvents = mapA11yEvents(*tree, events, u.RaiseNotification != nullptr);
  // UI Automation's events cost a cross-process call each; when no client has asked for any,
  // raise none (the tree is served on request all the same).
  const bool uiaListening = a->Root && u.ClientsAreListening && u.ClientsAreListening();
  for (const winA11yEvent& e : winEvents) {
    if (uiaListening && e.UiaEvent) raiseUia(a, *tree, e);
    // NotifyWinEvent returns at once when no reader has hooked the event.
    if (e.WinEvent) {
      NotifyWinEvent(e.WinEvent, a->S->Window, OBJID_CLIENT,
                     e.Node == kA11yWindow ? CHILDID_SELF : LONG(e.Node));
    }
  }
  a->Last = std::move(tree);
}

void stopA11yAdapter(a11yAdapter* a) {
  if (!a) return;
  HWND hwnd = a->S->Window;
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) == &a11yWndProc) {
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(a->Previous));
  }
  RemovePropW(hwnd, kProp);
  {
    std::lock_guard<std::mutex> lock(a->S->Mu);
    a->S->Alive = false;
    a->S->Tree.reset();
  }
  if (a->Root) {
    // Lets UI Automation drop what it holds of the window ("call with NULL when the window
    // is destroyed"), and the objects readers still hold answer that they are gone.
    if (a->S->Uia.ReturnRawElementProvider) a->S->Uia.ReturnRawElementProvider(hwnd, 0, 0, nullptr);
    if (a->S->Uia.DisconnectProvider) a->S->Uia.DisconnectProvider(a->Root);
    a->Root->Release();
  }
  if (a->ComJoined) CoUninitialize();
  delete a;
}

}  // namespace zel
