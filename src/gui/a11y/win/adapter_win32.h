// Inside the Windows accessibility adapter (a11y/win/adapter_win32.cc, a11y/win/uia_win32.cc,
// a11y/win/msaa_win32.cc): the state the UI Automation and MSAA objects share, the entry points
// of UI Automation's DLL, and the pure mapping from the window's tree and its events to the
// two APIs' roles, states and events (a11y/win/map_win32.cc, tested without a window).
#pragma once

#include <windows.h>

#include <oleacc.h>
// Not <uiautomation.h>: its uiautomationcoreapi.h names a parameter "new" and cannot be
// compiled as C++. The two headers below hold the interfaces and ids; the rest is here.
#include <uiautomationclient.h>
#include <uiautomationcore.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "gui/a11y/adapter.h"
#include "gui/a11y/tree.h"

namespace zel {

// UI Automation's error codes and special ids (UIAutomationCoreApi.h).
constexpr HRESULT kUiaElementNotAvailable = HRESULT(0x80040201);
constexpr HRESULT kUiaElementNotEnabled = HRESULT(0x80040200);
constexpr HRESULT kUiaInvalidOperation = HRESULT(0x80131509);
constexpr LONG kUiaRootObjectId = -25;
constexpr int kUiaAppendRuntimeId = 3;

// UI Automation ids this toolchain's headers lack (values of UIAutomationClient.h).
enum : long {
  kUiaButton = 50000,
  kUiaComboBox = 50003,
  kUiaEdit = 50004,
  kUiaImage = 50006,
  kUiaListItem = 50007,
  kUiaList = 50008,
  kUiaProgressBar = 50012,
  kUiaStatusBar = 50017,
  kUiaText = 50020,
  kUiaGroup = 50026,
  kUiaDataItem = 50029,
  kUiaPane = 50033,
  kUiaHeader = 50034,
  kUiaHeaderItem = 50035,
  kUiaTable = 50036,
  kUiaSeparator = 50038,
  kUiaStructureChangedEvent = 20002,
  kUiaFocusChangedEvent = 20005,
  kUiaTextSelectionChangedEvent = 20014,
  kUiaTextChangedEvent = 20015,
  kUiaLiveRegionChangedEvent = 20024,
  kUiaNotificationEvent = 20035,
};
// StructureChangeType_ChildrenInvalidated; NotificationKind_Other;
// NotificationProcessing_MostRecent (a newer status supersedes one not yet read out).
enum : int { kUiaChildrenInvalidated = 2, kUiaNotificationOther = 4, kUiaMostRecent = 3 };
// WinEvent of a live region (Windows 8 and later; winuser.h of this toolchain has it only
// behind _WIN32_WINNT >= 0x0602).
constexpr DWORD kEventObjectLiveRegionChanged = 0x8019;

// What one tree event becomes on Windows: a UI Automation event (property change, structure,
// focus, notification or live region; 0 for none) and an MSAA WinEvent (0 for none).
struct winA11yEvent {
  a11yId Node = 0;
  long UiaEvent = 0;     // UIA_AutomationPropertyChangedEventId (20004) or one of the above
  long UiaProperty = 0;  // with a property change: which property
  DWORD WinEvent = 0;
  std::string Text;  // with a notification: what to say
  bool operator==(const winA11yEvent&) const = default;
};
constexpr long kUiaPropertyChangedEvent = 20004;

// The Windows events of one published change to `after`. `notifications`: the system has
// UiaRaiseNotificationEvent (Windows 10 1709 and later); without it an announcement is a live
// region change.
std::vector<winA11yEvent> mapA11yEvents(const a11yTree& after, const std::vector<a11yEvent>& events,
                                        bool notifications);

long uiaControlType(const a11yNode& n);
long msaaRole(const a11yNode& n);
// STATE_SYSTEM_* bits of a node in `tree` (focused: it is the tree's focus).
long msaaState(const a11yTree& tree, const a11yNode& n);
// A node's UI Automation property as a VARIANT (VT_EMPTY: not one of ours, UI Automation's
// default applies). The caller clears it.
VARIANT uiaPropertyValue(const a11yTree& tree, const a11yNode& n, long property);
// The request that a "default action" (MSAA) or Invoke makes of a node; false where it has none.
bool defaultRequest(const a11yTree& tree, const a11yNode& n, a11yRequest& out);
// The place of an option among its list's children (-1: not an option).
int optionIndex(const a11yTree& tree, const a11yNode& n);
// The deepest node whose bounds hold the screen point (x, y); 0 when none does.
a11yId hitTest(const a11yTree& tree, double x, double y);

// UiaRaiseNotificationEvent's signature (uiautomationcoreapi.h of newer SDKs).
using uiaNotifyFn = HRESULT(WINAPI*)(IRawElementProviderSimple*, int kind, int processing,
                                     BSTR text, BSTR activity);

// The functions of uiautomationcore.dll the adapter uses, looked up at run time: the import
// library is not part of this toolchain, and a PC without the DLL still gets MSAA.
struct uiaApi {
  LRESULT(WINAPI* ReturnRawElementProvider)
  (HWND, WPARAM, LPARAM, IRawElementProviderSimple*) = nullptr;
  HRESULT(WINAPI* HostProviderFromHwnd)(HWND, IRawElementProviderSimple**) = nullptr;
  HRESULT(WINAPI* RaiseAutomationEvent)(IRawElementProviderSimple*, EVENTID) = nullptr;
  HRESULT(WINAPI* RaisePropertyChanged)
  (IRawElementProviderSimple*, PROPERTYID, VARIANT, VARIANT) = nullptr;
  HRESULT(WINAPI* RaiseStructureChanged)(IRawElementProviderSimple*, int, int*, int) = nullptr;
  BOOL(WINAPI* ClientsAreListening)() = nullptr;
  HRESULT(WINAPI* DisconnectProvider)(IRawElementProviderSimple*) = nullptr;
  uiaNotifyFn RaiseNotification = nullptr;
  HRESULT(WINAPI* ReservedNotSupported)(IUnknown**) = nullptr;
  bool usable() const { return ReturnRawElementProvider && HostProviderFromHwnd; }
};

// Shared by the adapter and every COM object it hands out. Objects outlive the adapter when a
// reader holds them; once `Alive` is false they answer that the element is gone.
struct a11yWinShared {
  HWND Window = nullptr;
  a11yPost Post;
  uiaApi Uia;
  std::mutex Mu;  // guards Tree and Alive
  a11ySnapshot Tree;
  bool Alive = true;

  a11ySnapshot tree() {
    std::lock_guard<std::mutex> lock(Mu);
    return Alive ? Tree : nullptr;
  }
  // Hands a reader's request to the UI thread; false once the window is gone.
  bool post(a11yRequest r) {
    {
      std::lock_guard<std::mutex> lock(Mu);
      if (!Alive) return false;
    }
    Post(std::move(r));
    return true;
  }
};
using a11yShared = std::shared_ptr<a11yWinShared>;

// The Grid and Table patterns of the grid, GridItem, TableItem and ScrollItem of its row
// headers and cells (isTableItem): one object for node `id`, one reference held.
IUnknown* newUiaTablePattern(const a11yShared& s, a11yId id);
bool isTableItem(const a11yNode& n);
// The UI Automation providers of `ids`, as a SAFEARRAY of VT_UNKNOWN.
HRESULT uiaProviderArray(const a11yShared& s, const std::vector<a11yId>& ids, SAFEARRAY** out);
// The Text pattern of node `id` (the entry, the log): an ITextProvider, one reference held.
IUnknown* newUiaTextProvider(const a11yShared& s, a11yId id);
// Text units (UI Automation's TextUnit) in a UTF-16 text: the boundary after `pos` (dir > 0,
// the text's length at most), before it (dir < 0, 0 at least), or where the unit holding `pos`
// starts (dir 0). Words start after white space; lines after a line break.
int textBoundary(std::wstring_view text, int pos, int unit, int dir);

// A UI Automation provider for node `id` (kA11yWindow: the fragment root), one reference held.
IRawElementProviderSimple* newUiaProvider(const a11yShared& s, a11yId id);
// An MSAA object for node `id` (kA11yWindow: the window's client area), one reference held.
IAccessible* newMsaaObject(const a11yShared& s, a11yId id);

// startA11yAdapter for a window of any kind (the GLFW window's, or a test's own).
a11yAdapter* startA11yForWindow(HWND hwnd, a11yPost post);

// UTF-8 to a BSTR (null for the empty text is not used: readers expect a string).
BSTR toBstr(const std::string& utf8);

}  // namespace zel
