// A plain Win32 window that serves a scripted tree through the Windows accessibility adapter,
// for tests/windows/a11y_reader.sh host: the reader (a11y_reader.cc) then checks the adapter
// across processes (WM_GETOBJECT, MSAA marshalling, UI Automation's flat API, WinEvents) on its
// own, apart from the window's drawing and its run. The tree follows the window's states:
// waiting for a department, list open, ready, running, then the grid and "Ende" after five
// ticks of half a second. Requests are printed; "Ende" ends the program with 0.
#include <windows.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>

#include "gui/a11y/win/adapter_win32.h"

using namespace zel;
namespace {
std::mutex mu;
std::deque<a11yRequest> q;
DWORD uiThread;
int stage = 0;  // 0 waiting, 1 list open, 2 ready, 3 running, 4 counting down
a11yId focus = kA11yDepartment;
// The run's log, which grows by a line at the start and at every tick of the run.
std::shared_ptr<logStore> runLog = std::make_shared<logStore>();

a11yNode nd(a11yId id, a11yId parent, a11yRole role, std::string name, uint32_t st, a11yRect r) {
  a11yNode n;
  n.Id = id;
  n.Parent = parent;
  n.Role = role;
  n.Name = name;
  n.States = st;
  n.Bounds = r;
  return n;
}
a11ySnapshot build() {
  auto t = std::make_shared<a11yTree>();
  auto& v = t->Nodes;
  v.push_back(nd(kA11yWindow, 0, a11yRole::Window, "", 0, {100, 100, 860, 640}));
  auto add = [&](a11yNode n) {
    v[0].Children.push_back(n.Id);
    v.push_back(n);
  };
  uint32_t form = stage < 3 ? kA11yEnabled | kA11yFocusable : kA11yFocusable;
  a11yNode combo =
      nd(kA11yDepartment, kA11yWindow, a11yRole::ComboBox, "Fachbereich",
         form | kA11yExpandable | (stage == 1 ? uint32_t(kA11yExpanded) : 0u), {240, 200, 500, 24});
  if (stage >= 2) combo.Value = "A";
  if (stage == 1) combo.Children.push_back(kA11yDepartmentList);
  add(combo);
  if (stage == 1) {
    a11yNode list =
        nd(kA11yDepartmentList, kA11yDepartment, a11yRole::List, "", 0, {240, 224, 500, 60});
    list.Children = {500, 501};
    v.push_back(list);
    v.push_back(nd(500, kA11yDepartmentList, a11yRole::ListItem, "A",
                   kA11yEnabled | kA11ySelectable, {240, 224, 500, 20}));
    v.push_back(nd(501, kA11yDepartmentList, a11yRole::ListItem, "B",
                   kA11yEnabled | kA11ySelectable, {240, 244, 500, 20}));
  }
  a11yNode entry = nd(kA11yDescription, kA11yWindow, a11yRole::Entry, "Beschreibung",
                      form | kA11yEditable | kA11yMultiLine, {240, 230, 500, 60});
  entry.Description = "Kurze Beschreibung (optional)";
  add(entry);
  add(nd(kA11yStart, kA11yWindow, a11yRole::PushButton, "Messung starten",
         stage == 2 ? kA11yEnabled | kA11yFocusable : kA11yFocusable, {110, 300, 140, 26}));
  const char* status = stage < 2    ? "Fachbereich wählen, dann starten."
                       : stage == 2 ? "Bereit — Messung starten."
                                    : "Messung läuft …";
  a11yNode s = nd(kA11yStatus, kA11yWindow, a11yRole::Status, status, 0, {110, 170, 840, 20});
  s.Live = a11yLive::Polite;
  add(s);
  if (stage == 4) {
    a11yNode tb = nd(kA11yGrid, kA11yWindow, a11yRole::Table, "", 0, {110, 330, 820, 200});
    tb.RowCount = 1;
    tb.ColumnCount = 8;
    tb.Children = {kA11yGridHeaderRow, 600};
    add(tb);
    a11yNode hr = nd(kA11yGridHeaderRow, kA11yGrid, a11yRole::Row, "", 0, {110, 330, 820, 20});
    hr.Row = -1;
    const char* hd[] = {"Ziel", "DNS", "Ping", "HTTP", "HTTPS", "TCP", "Up", "Down"};
    for (int i = 0; i < 8; ++i) hr.Children.push_back(700 + i);
    v.push_back(hr);
    for (int i = 0; i < 8; ++i) {
      auto h = nd(700 + i, kA11yGridHeaderRow, a11yRole::ColumnHeader, hd[i], 0,
                  {110.f + 100 * i, 330, 100, 20});
      h.Column = i;
      h.Row = -1;
      v.push_back(h);
    }
    a11yNode r = nd(600, kA11yGrid, a11yRole::Row, "", 0, {110, 360, 820, 40});
    r.Row = 0;
    for (int i = 0; i < 8; ++i) r.Children.push_back(800 + i);
    v.push_back(r);
    for (int i = 0; i < 8; ++i) {
      auto c = nd(800 + i, 600, i ? a11yRole::Cell : a11yRole::RowHeader, i ? "OK" : "Portal", 0,
                  {110.f + 100 * i, 360, 100, 40});
      c.Row = 0;
      c.Column = i;
      v.push_back(c);
    }
    a11yNode e = nd(kA11yEnd, kA11yWindow, a11yRole::PushButton, "Ende",
                    kA11yEnabled | kA11yFocusable, {110, 700, 800, 30});
    add(e);
  }
  a11yNode lg = nd(kA11yLog, kA11yWindow, a11yRole::Log, "",
                   kA11yEnabled | kA11yReadOnly | kA11yMultiLine | kA11yFocusable,
                   {110, 540, 820, 140});
  lg.Log = logNow(runLog);
  add(lg);
  t->Focus = focus;
  return t;
}
}  // namespace

int main() {
  uiThread = GetCurrentThreadId();
  HWND w = CreateWindowW(L"STATIC", L"ZEL-Tool.iperf 1.8.6", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                         100, 860, 640, nullptr, nullptr, nullptr, nullptr);
  a11yAdapter* a = startA11yForWindow(w, [](a11yRequest r) {
    {
      std::lock_guard<std::mutex> l(mu);
      q.push_back(r);
    }
    PostThreadMessageW(uiThread, WM_APP, 0, 0);
  });
  a11ySnapshot last = build();
  publishA11y(a, last, {{a11yEventKind::FocusMoved, focus, 0, {}}});
  SetTimer(nullptr, 1, 500, nullptr);
  int runTicks = 0;
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    DispatchMessageW(&m);
    std::deque<a11yRequest> todo;
    {
      std::lock_guard<std::mutex> l(mu);
      todo.swap(q);
    }
    int before = stage;
    for (auto& r : todo) {
      std::printf("request node %u action %d index %d\n", unsigned(r.Node), int(r.Action), r.Index);
      std::fflush(stdout);
      if (r.Node == kA11yDepartment && r.Action == a11yAction::Press && stage <= 2)
        stage = stage == 1 ? 0 : 1;
      if (r.Node == kA11yDepartment && r.Action == a11yAction::Select) stage = 2;
      if (r.Node == kA11yStart && r.Action == a11yAction::Press && stage == 2) {
        stage = 3;
        focus = 0;
      }
      if (r.Node == kA11yEnd && r.Action == a11yAction::Press && stage == 4) {
        stopA11yAdapter(a);
        return 0;
      }
    }
    bool logged = false;
    if (stage == 3 && before == 2) {
      appendLogLine(*runLog, "Lade Messziele vom Portal …");
      logged = true;
    }
    if (stage == 3 && m.message == WM_TIMER) {
      appendLogLine(*runLog, "Ziel 1/1  Portal  (portal.test)");
      logged = true;
      if (++runTicks > 4) {
        stage = 4;
        focus = kA11yEnd;
      }
    }
    if (logged && stage == before) {
      a11ySnapshot now = build();
      const logPart &was = last->find(kA11yLog)->Log, &is = now->find(kA11yLog)->Log;
      publishA11y(a, now,
                  {{a11yEventKind::TextAppended, kA11yLog, 0, logBytes(is, was.Bytes, is.Bytes),
                    was.Chars}});
      last = now;
    }
    if (stage != before) {
      a11ySnapshot now = build();
      std::vector<a11yEvent> ev;
      const logPart &was = last->find(kA11yLog)->Log, &is = now->find(kA11yLog)->Log;
      if (is.Bytes > was.Bytes)
        ev.push_back({a11yEventKind::TextAppended, kA11yLog, 0,
                      logBytes(is, was.Bytes, is.Bytes), was.Chars});
      if (now->find(kA11yStatus)->Name != last->find(kA11yStatus)->Name) {
        ev.push_back({a11yEventKind::NameChanged, kA11yStatus, 0, {}});
        ev.push_back({a11yEventKind::Announcement, kA11yStatus, 0, now->find(kA11yStatus)->Name});
      }
      ev.push_back({a11yEventKind::ChildrenChanged, kA11yWindow, 0, {}});
      ev.push_back({a11yEventKind::StatesChanged, kA11yStart, kA11yEnabled, {}});
      if (now->Focus && now->Focus != last->Focus)
        ev.push_back({a11yEventKind::FocusMoved, now->Focus, 0, {}});
      publishA11y(a, now, ev);
      last = now;
    }
  }
  return 1;
}
