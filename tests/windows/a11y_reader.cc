// A screen reader's view of the running window, for tests/windows/a11y_reader.sh: reads the
// window's tree through MSAA (AccessibleObjectFromWindow, AccessibleChildren) and through UI
// Automation's flat client API (UiaNodeFromHandle, UiaNavigate, UiaGetPropertyValue), chooses a
// department and presses "Messung starten" and "Ende" through accDoDefaultAction, and listens
// to the window's WinEvents from this process (SetWinEventHook, out of context).
//
//   a11y_reader TITLE   exit 0 when every step held; prints the tree at each step and
//                       "FAIL: ..." for the first that did not
//
// Every wait is a bounded poll that pumps this thread's messages (out-of-context WinEvents
// arrive as messages).
#include <windows.h>

#include <oleacc.h>
#include <oleauto.h>
#include <shellapi.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* w, int n = -1) {
  if (!w) return {};
  int len = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
  std::string s(size_t(len > 0 ? len : 0), '\0');
  if (len > 0) WideCharToMultiByte(CP_UTF8, 0, w, n, s.data(), len, nullptr, nullptr);
  if (n < 0 && !s.empty()) s.pop_back();
  return s;
}
std::string take(BSTR b) {
  std::string s = b ? utf8(b, int(SysStringLen(b))) : "";
  SysFreeString(b);
  return s;
}

[[noreturn]] void fail(const std::string& why) {
  std::printf("FAIL: %s\n", why.c_str());
  std::fflush(stdout);
  ExitProcess(1);
}

void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}
// Polls `ok` every 100 ms, pumping messages, for at most `tenths` tenths of a second.
bool poll(int tenths, const std::function<bool()>& ok) {
  for (int i = 0; i < tenths; ++i) {
    pump();
    if (ok()) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
  }
  pump();
  return ok();
}

// ---- MSAA -------------------------------------------------------------------------------

struct accNode {
  std::string Name, Value;
  long Role = 0, State = 0;
  IAccessible* Acc = nullptr;  // the object (children are always objects here)
  std::vector<accNode> Kids;
};

VARIANT self() {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = CHILDID_SELF;
  return v;
}

accNode readAcc(IAccessible* acc, int depth = 0) {
  accNode n;
  n.Acc = acc;
  BSTR b = nullptr;
  if (acc->get_accName(self(), &b) == S_OK) n.Name = take(b);
  b = nullptr;
  if (acc->get_accValue(self(), &b) == S_OK) n.Value = take(b);
  VARIANT v;
  VariantInit(&v);
  if (acc->get_accRole(self(), &v) == S_OK && v.vt == VT_I4) n.Role = v.lVal;
  VariantInit(&v);
  if (acc->get_accState(self(), &v) == S_OK && v.vt == VT_I4) n.State = v.lVal;
  long count = 0;
  if (depth > 8 || acc->get_accChildCount(&count) != S_OK || count <= 0) return n;
  std::vector<VARIANT> kids(static_cast<size_t>(count));
  long got = 0;
  if (FAILED(AccessibleChildren(acc, 0, count, kids.data(), &got))) return n;
  for (long i = 0; i < got; ++i) {
    VARIANT& k = kids[size_t(i)];
    IAccessible* child = nullptr;
    if (k.vt == VT_DISPATCH && k.pdispVal &&
        k.pdispVal->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&child)) ==
            S_OK) {
      n.Kids.push_back(readAcc(child, depth + 1));
    }
    VariantClear(&k);
  }
  return n;
}
void freeAcc(accNode& n) {
  for (accNode& k : n.Kids) freeAcc(k);
  if (n.Acc) n.Acc->Release();
  n.Acc = nullptr;
}

void dump(const accNode& n, int depth = 0) {
  std::printf("%*s[role %ld state 0x%lx] \"%s\"%s%s%s\n", depth * 2, "", n.Role, n.State,
              n.Name.c_str(), n.Value.empty() ? "" : " value \"", n.Value.c_str(),
              n.Value.empty() ? "" : "\"");
  for (const accNode& k : n.Kids) dump(k, depth + 1);
}

const accNode* findAcc(const accNode& n, long role, const std::string& name = "\x01") {
  if (n.Role == role && (name == "\x01" || n.Name == name)) return &n;
  for (const accNode& k : n.Kids) {
    if (const accNode* f = findAcc(k, role, name)) return f;
  }
  return nullptr;
}

// The window's tree, read fresh (the caller frees it).
accNode readWindow(HWND w) {
  IAccessible* acc = nullptr;
  if (FAILED(AccessibleObjectFromWindow(w, DWORD(OBJID_CLIENT), __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&acc))) ||
      !acc) {
    return {};
  }
  return readAcc(acc);
}

// Polls the tree until `ok` holds for it; the last tree read is left in `out`.
bool waitTree(HWND w, int tenths, accNode& out, const std::function<bool(const accNode&)>& ok) {
  return poll(tenths, [&] {
    freeAcc(out);
    out = readWindow(w);
    return ok(out);
  });
}

// ---- UI Automation's flat client API (looked up at run time, as no import library has it) --

struct uiaCondition {
  int Type;
};  // ConditionType_True = 0
struct uiaCacheRequest {
  uiaCondition* ViewCondition;
  int Scope;  // TreeScope_Element = 1
  int* Properties;
  int PropertyCount;
  int* Patterns;
  int PatternCount;
  int ElementMode;  // AutomationElementMode_Full = 1
};
using HNODE = void*;
struct uiaClient {
  HRESULT(WINAPI* NodeFromHandle)(HWND, HNODE*) = nullptr;
  HRESULT(WINAPI* Navigate)
  (HNODE, int, uiaCondition*, uiaCacheRequest*, SAFEARRAY**, BSTR*) = nullptr;
  HRESULT(WINAPI* GetPropertyValue)(HNODE, int, VARIANT*) = nullptr;
  HRESULT(WINAPI* NodeFromVariant)(VARIANT*, HNODE*) = nullptr;
  BOOL(WINAPI* NodeRelease)(HNODE) = nullptr;
};
constexpr int kUiaName = 30005, kUiaControlType = 30003;
constexpr int kNavParent = 0, kNavNext = 1, kNavFirstChild = 3;

uiaClient loadUia() {
  uiaClient u;
  HMODULE m = LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!m) fail("uiautomationcore.dll not found");
  auto get = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
        reinterpret_cast<void*>(GetProcAddress(m, name)));
    if (!fn) fail(std::string("uiautomationcore.dll has no ") + name);
  };
  get(u.NodeFromHandle, "UiaNodeFromHandle");
  get(u.Navigate, "UiaNavigate");
  get(u.GetPropertyValue, "UiaGetPropertyValue");
  get(u.NodeFromVariant, "UiaHUiaNodeFromVariant");
  get(u.NodeRelease, "UiaNodeRelease");
  return u;
}

HNODE navigate(const uiaClient& u, HNODE from, int dir) {
  uiaCondition all{0};
  uiaCacheRequest req{&all, 1, nullptr, 0, nullptr, 0, 1};
  SAFEARRAY* data = nullptr;
  BSTR tree = nullptr;
  HRESULT hr = u.Navigate(from, dir, &all, &req, &data, &tree);
  SysFreeString(tree);
  if (FAILED(hr) || !data) return nullptr;
  // Element 0, column 0 (the element itself) is the array's first VARIANT.
  VARIANT* v = nullptr;
  HNODE out = nullptr;
  if (SUCCEEDED(SafeArrayAccessData(data, reinterpret_cast<void**>(&v))) && v) {
    u.NodeFromVariant(v, &out);
    SafeArrayUnaccessData(data);
  }
  SafeArrayDestroy(data);
  return out;
}

std::string uiaName(const uiaClient& u, HNODE n) {
  VARIANT v;
  VariantInit(&v);
  if (FAILED(u.GetPropertyValue(n, kUiaName, &v)) || v.vt != VT_BSTR) {
    VariantClear(&v);
    return {};
  }
  std::string s = utf8(v.bstrVal, int(SysStringLen(v.bstrVal)));
  VariantClear(&v);
  return s;
}
long uiaType(const uiaClient& u, HNODE n) {
  VARIANT v;
  VariantInit(&v);
  long t = (SUCCEEDED(u.GetPropertyValue(n, kUiaControlType, &v)) && v.vt == VT_I4) ? v.lVal : 0;
  VariantClear(&v);
  return t;
}

struct uiaSeen {
  std::string Name;
  long Type;
  int Depth;
};
void walkUia(const uiaClient& u, HNODE n, int depth, std::vector<uiaSeen>& out) {
  out.push_back({uiaName(u, n), uiaType(u, n), depth});
  if (depth > 6 || out.size() > 400) return;
  for (HNODE c = navigate(u, n, kNavFirstChild); c;) {
    walkUia(u, c, depth + 1, out);
    HNODE next = navigate(u, c, kNavNext);
    u.NodeRelease(c);
    c = next;
  }
}

// ---- WinEvents from the window's process ----------------------------------------------------

struct seenEvent {
  DWORD Event;
  LONG Child;
  std::string Name;  // the object's name when the event came
  std::string Value;  // and a value change's new value
};
std::vector<seenEvent> gEvents;
HWND gWindow = nullptr;

void CALLBACK onEvent(HWINEVENTHOOK, DWORD event, HWND w, LONG object, LONG child, DWORD, DWORD) {
  if (w != gWindow || object != OBJID_CLIENT) return;
  seenEvent e{event, child, {}, {}};
  IAccessible* acc = nullptr;
  VARIANT c;
  VariantInit(&c);
  if (SUCCEEDED(AccessibleObjectFromEvent(w, DWORD(object), DWORD(child), &acc, &c)) && acc) {
    BSTR b = nullptr;
    if (acc->get_accName(c, &b) == S_OK) e.Name = take(b);
    if (event == EVENT_OBJECT_VALUECHANGE && acc->get_accValue(c, &b) == S_OK) e.Value = take(b);
    acc->Release();
  }
  VariantClear(&c);
  gEvents.push_back(e);
}
bool sawEvent(DWORD event, const std::string& name = "\x01") {
  for (const seenEvent& e : gEvents) {
    if (e.Event == event && (name == "\x01" || e.Name == name)) return true;
  }
  return false;
}

bool usable(const accNode* n) {
  return n && !(n->State & (STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_INVISIBLE));
}

// Presses n through its default action. A press that ends the program may lose its answer:
// the program takes the request and ends, and its process can be gone before the call's reply
// left it (RPC_S_CALL_FAILED, or the object already disconnected). The script then checks that
// the program did end, with 0.
void press(const accNode* n, const char* what, bool endsProgram = false) {
  if (!n) fail(std::string(what) + " not in the tree");
  HRESULT hr = n->Acc->accDoDefaultAction(self());
  const bool answerLost = hr == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED) ||
                          hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) ||
                          hr == RPC_E_DISCONNECTED || hr == CO_E_OBJNOTCONNECTED;
  if (FAILED(hr) && !(endsProgram && answerLost))
    fail(std::string("accDoDefaultAction on ") + what + " failed: " + std::to_string(hr));
  std::printf("pressed %s%s\n", what, FAILED(hr) ? " (the program ended before it answered)" : "");
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 2) return 2;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  if (!poll(300, [&] { return (gWindow = FindWindowW(nullptr, argv[1])) != nullptr; })) {
    fail("window not found");
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(gWindow, &pid);
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_VALUECHANGE, nullptr,
                                       onEvent, pid, 0, WINEVENT_OUTOFCONTEXT);
  if (!hook) fail("SetWinEventHook failed");

  // 1. Waiting for a department: the form's parts, named by their labels.
  accNode t;
  if (!waitTree(gWindow, 300, t, [](const accNode& r) {
        return findAcc(r, ROLE_SYSTEM_PUSHBUTTON, "Messung starten") != nullptr;
      })) {
    dump(t);
    fail("MSAA: no button \"Messung starten\" in the window's tree");
  }
  std::printf("== MSAA, waiting for a department\n");
  dump(t);
  if (!findAcc(t, ROLE_SYSTEM_COMBOBOX, "Fachbereich")) fail("MSAA: no combo box \"Fachbereich\"");
  if (!findAcc(t, ROLE_SYSTEM_TEXT, "Beschreibung")) fail("MSAA: no text \"Beschreibung\"");
  if (usable(findAcc(t, ROLE_SYSTEM_PUSHBUTTON, "Messung starten"))) {
    fail("MSAA: \"Messung starten\" is available before a department is chosen");
  }
  if (!findAcc(t, ROLE_SYSTEM_STATUSBAR, "Fachbereich wählen, dann starten.")) {
    fail("MSAA: no status \"Fachbereich wählen, dann starten.\"");
  }

  // 2. The same through UI Automation's flat API.
  uiaClient u = loadUia();
  HNODE root = nullptr;
  HRESULT hr = u.NodeFromHandle(gWindow, &root);
  if (FAILED(hr) || !root) fail("UiaNodeFromHandle failed: " + std::to_string(hr));
  std::vector<uiaSeen> seen;
  walkUia(u, root, 0, seen);
  std::printf("== UI Automation\n");
  bool button = false, combo = false;
  for (const uiaSeen& s : seen) {
    std::printf("%*s[type %ld] \"%s\"\n", s.Depth * 2, "", s.Type, s.Name.c_str());
    button |= s.Type == 50000 && s.Name == "Messung starten";
    combo |= s.Type == 50003 && s.Name == "Fachbereich";
  }
  if (!button) fail("UI Automation: no button \"Messung starten\"");
  if (!combo) fail("UI Automation: no combo box \"Fachbereich\"");
  u.NodeRelease(root);

  // 3. Choose the first department: open the drop-down, take its first option.
  press(findAcc(t, ROLE_SYSTEM_COMBOBOX, "Fachbereich"), "the drop-down");
  if (!waitTree(gWindow, 100, t,
                [](const accNode& r) { return findAcc(r, ROLE_SYSTEM_LISTITEM); })) {
    dump(t);
    fail("MSAA: the open drop-down shows no options");
  }
  press(findAcc(t, ROLE_SYSTEM_LISTITEM), "the first option");
  if (!waitTree(gWindow, 100, t, [](const accNode& r) {
        return usable(findAcc(r, ROLE_SYSTEM_PUSHBUTTON, "Messung starten")) &&
               findAcc(r, ROLE_SYSTEM_STATUSBAR, "Bereit — Messung starten.");
      })) {
    dump(t);
    fail("MSAA: choosing a department did not make \"Messung starten\" available");
  }
  std::printf("== MSAA, ready\n");
  dump(t);
  if (!poll(50, [] { return sawEvent(EVENT_OBJECT_NAMECHANGE, "Bereit — Messung starten."); })) {
    fail("no name change WinEvent for the status \"Bereit — Messung starten.\"");
  }

  // 4. Start; the run ends against the stand-in world and "Ende" becomes available.
  press(findAcc(t, ROLE_SYSTEM_PUSHBUTTON, "Messung starten"), "\"Messung starten\"");
  if (!poll(50, [] { return sawEvent(EVENT_OBJECT_NAMECHANGE, "Messung läuft …"); })) {
    fail("no name change WinEvent for the status \"Messung läuft …\"");
  }
  if (!waitTree(gWindow, 1200, t, [](const accNode& r) {
        return usable(findAcc(r, ROLE_SYSTEM_PUSHBUTTON, "Ende"));
      })) {
    dump(t);
    fail("MSAA: \"Ende\" did not become available within 120 s");
  }
  std::printf("== MSAA, counting down\n");
  dump(t);
  if (!sawEvent(EVENT_OBJECT_FOCUS)) fail("no focus WinEvent arrived");
  // The log told its growth line by line: value changes of an object that then read the
  // loading line and a target's heading below it.
  bool logGrew = false;
  for (const seenEvent& e : gEvents)
    logGrew = logGrew || (e.Event == EVENT_OBJECT_VALUECHANGE &&
                          e.Value.find("Lade Messziele vom Portal …") != std::string::npos &&
                          e.Value.find("\nZiel 1/") != std::string::npos);
  if (!logGrew) fail("no value change WinEvent of the log with a target's lines");

  // 5. The result grid: column headers, and per target a row header and seven named cells.
  const accNode* table = findAcc(t, ROLE_SYSTEM_TABLE);
  if (!table) fail("MSAA: no table");
  std::vector<std::string> headers;
  int rows = 0;
  for (const accNode& row : table->Kids) {
    if (row.Role != ROLE_SYSTEM_ROW) continue;
    std::vector<std::string> cells;
    bool rowHeader = false;
    for (const accNode& c : row.Kids) {
      if (c.Role == ROLE_SYSTEM_COLUMNHEADER) headers.push_back(c.Name);
      if (c.Role == ROLE_SYSTEM_ROWHEADER) rowHeader = !c.Name.empty();
      if (c.Role == ROLE_SYSTEM_CELL) {
        if (c.Name.empty()) fail("MSAA: a grid cell without a name");
        cells.push_back(c.Name);
      }
    }
    if (!cells.empty() || rowHeader) {
      if (!rowHeader || cells.size() != 7)
        fail("MSAA: a grid row without its row header and 7 cells");
      ++rows;
    }
  }
  const std::vector<std::string> want = {"Ziel",  "DNS", "Ping", "HTTP",
                                         "HTTPS", "TCP", "Up",   "Down"};
  if (headers != want) fail("MSAA: the grid's column headers differ");
  if (rows < 1) fail("MSAA: the grid has no target rows");
  std::printf("grid: %d rows\n", rows);
  std::printf("events: %zu (focus %d, name %d, state %d)\n", gEvents.size(),
              int(sawEvent(EVENT_OBJECT_FOCUS)), int(sawEvent(EVENT_OBJECT_NAMECHANGE)),
              int(sawEvent(EVENT_OBJECT_STATECHANGE)));

  // 6. "Ende" ends the program (the script checks its exit code).
  press(findAcc(t, ROLE_SYSTEM_PUSHBUTTON, "Ende"), "\"Ende\"", true);
  freeAcc(t);
  UnhookWinEvent(hook);
  std::printf("PASS reader\n");
  return 0;
}
