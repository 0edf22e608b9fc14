// Linux: the window's accessibility tree on AT-SPI2 through ATK and its bridge, without GTK.
//
// A toolkit that is not GTK hooks ATK by filling in AtkUtil's class (the root object and the
// toolkit's name) and then loading the bridge with atk_bridge_adaptor_init, which registers
// the root on the accessibility bus and answers readers from the ATK objects. ATK and the
// bridge are not thread-safe and the bridge serves D-Bus from a GLib main context, so both
// live on a thread of their own that runs GLib's default context (nothing else in this
// process uses GLib). That thread owns the ATK objects and the newest snapshot; the UI thread
// hands it snapshots and events as sources attached to that context, and the readers'
// requests go back through the window's a11yPost.
#include <GLFW/glfw3.h>
#include <atk-bridge.h>
#include <glib.h>
#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/product.h"
#include "gui/a11y/atk/adapter_posix.h"
#include "gui/a11y/atk/bus_posix.h"

namespace zel {

struct a11yAdapter {
  GLFWwindow* Window = nullptr;
  GLFWwindowfocusfun PreviousFocusCallback = nullptr;
  std::thread Thread;
  GMainContext* Context = nullptr;
  GCancellable* Cancel = nullptr;
  a11yPost Post;
  std::atomic<bool> Stopping{false};
  std::atomic<bool> Ended{false};    // the GLib thread has returned (no bus, or stopped)
};

namespace {

// The GLib thread's state (only that thread touches it).
atkState* gState = nullptr;
// One adapter per process: ATK has one root. The window's focus callback finds it here (UI
// thread).
std::atomic<bool> gStarted{false};
a11yAdapter* gAdapter = nullptr;

// ---- The application's root for ATK

AtkObject* utilRoot() { return atkObjectFor(kAtkAppId); }
const gchar* utilToolkitName() { return kProductName.data(); }
const gchar* utilToolkitVersion() { return kVersion.data(); }

void hookAtkUtil() {
  // The bridge asks AtkUtil's class itself (atk_get_root and friends read its fields).
  auto* klass = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
  klass->get_root = utilRoot;
  klass->get_toolkit_name = utilToolkitName;
  klass->get_toolkit_version = utilToolkitVersion;
  g_type_class_unref(klass);
}

// ---- Finding the accessibility bus without waiting on it

// Asks the session bus for the accessibility bus (org.a11y.Bus starts it on demand), with a
// bound: the bridge's own lookup would wait without one (libdbus's default of 25 s) when
// the service hangs. After this answer, the bridge's lookup finds the bus running.
bool accessibilityBusReachable(const std::string& session, GCancellable* cancel) {
  if (const char* a = std::getenv("AT_SPI_BUS_ADDRESS"); a && *a) return true;
  GError* err = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      session.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancel, &err);
  if (!bus) {
    g_clear_error(&err);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus",
                                                "org.a11y.Bus", "GetAddress", nullptr,
                                                G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                                                5000, cancel, &err);
  bool ok = reply != nullptr;
  if (reply) g_variant_unref(reply);
  g_clear_error(&err);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return ok;
}

// ---- Events

AtkObject* known(a11yId id) {
  auto it = gState->Objects.find(id);
  return it == gState->Objects.end() ? nullptr : it->second;
}

void childrenChanged(const a11yTree* before, const a11yTree& after, a11yId id) {
  AtkObject* parent = known(id);
  if (!parent) return;  // no reader has seen it: nothing to tell
  const a11yNode* was = before ? before->find(id) : nullptr;
  const a11yNode* now = after.find(id);
  std::vector<a11yId> old = was ? was->Children : std::vector<a11yId>{};
  std::vector<a11yId> fresh = now ? now->Children : std::vector<a11yId>{};
  auto has = [](const std::vector<a11yId>& v, a11yId x) {
    return std::find(v.begin(), v.end(), x) != v.end();
  };
  for (size_t i = old.size(); i-- > 0;) {
    if (has(fresh, old[i])) continue;
    g_signal_emit_by_name(parent, "children-changed::remove", static_cast<guint>(i),
                          known(old[i]));
  }
  for (size_t i = 0; i < fresh.size(); ++i) {
    if (has(old, fresh[i])) continue;
    g_signal_emit_by_name(parent, "children-changed::add", static_cast<guint>(i),
                          atkObjectFor(fresh[i]));
  }
}

// A text's change as ATK tells it: what was removed, then what was inserted, around the
// common start and end (the log only grows at its end).
void textChanged(AtkObject* obj, const std::string& before, const std::string& after) {
  std::u32string a, b;
  auto decode = [](const std::string& s, std::u32string& out) {
    gunichar* u = g_utf8_to_ucs4_fast(s.c_str(), static_cast<glong>(s.size()), nullptr);
    if (u) out = reinterpret_cast<const char32_t*>(u);
    g_free(u);
  };
  decode(before, a);
  decode(after, b);
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    ++tail;
  auto part = [](const std::string& s, size_t from, size_t count) {
    size_t x = atkByteOf(s, static_cast<long>(from));
    size_t y = atkByteOf(s, static_cast<long>(from + count));
    return s.substr(x, y - x);
  };
  size_t removed = a.size() - head - tail, inserted = b.size() - head - tail;
  if (removed > 0)
    g_signal_emit_by_name(obj, "text-remove", static_cast<gint>(head), static_cast<gint>(removed),
                          part(before, head, removed).c_str());
  if (inserted > 0)
    g_signal_emit_by_name(obj, "text-insert", static_cast<gint>(head), static_cast<gint>(inserted),
                          part(after, head, inserted).c_str());
}

// The caret and the selection of a text, when they moved.
void caretMoved(AtkObject* obj, const a11yNode* was, const a11yNode& now) {
  if (now.Caret >= 0 && (!was || was->Caret != now.Caret))
    g_signal_emit_by_name(obj, "text-caret-moved", now.Caret);
  if (was && (was->SelectionStart != now.SelectionStart || was->SelectionEnd != now.SelectionEnd))
    g_signal_emit_by_name(obj, "text-selection-changed");
}

void statesChanged(AtkObject* obj, const a11yNode& now, uint32_t changed) {
  auto tell = [obj](AtkStateType t, bool on) { atk_object_notify_state_change(obj, t, on); };
  auto on = [&now](uint32_t bit) { return (now.States & bit) != 0; };
  struct {
    uint32_t Bit;
    AtkStateType Atk;
  } const map[] = {
      {kA11yFocusable, ATK_STATE_FOCUSABLE}, {kA11yExpandable, ATK_STATE_EXPANDABLE},
      {kA11yExpanded, ATK_STATE_EXPANDED},   {kA11ySelectable, ATK_STATE_SELECTABLE},
      {kA11ySelected, ATK_STATE_SELECTED},   {kA11yReadOnly, ATK_STATE_READ_ONLY},
      {kA11yBusy, ATK_STATE_BUSY},           {kA11yMultiLine, ATK_STATE_MULTI_LINE},
      {kA11yEditable, ATK_STATE_EDITABLE},
  };
  for (const auto& m : map)
    if (changed & m.Bit) tell(m.Atk, on(m.Bit));
  if (changed & kA11yEnabled) {
    tell(ATK_STATE_ENABLED, on(kA11yEnabled));
    tell(ATK_STATE_SENSITIVE, on(kA11yEnabled));
  }
  if (changed & kA11yOffscreen) {
    tell(ATK_STATE_SHOWING, !on(kA11yOffscreen));
    tell(ATK_STATE_VISIBLE, !on(kA11yOffscreen));
  }
  // Focus goes by FocusMoved, which also clears it on the node that had it.
}

void focusMoved(a11yId id) {
  if (gState->Focus == id) return;
  // 0 is "no focus" here (and the application object's id, which never has it).
  if (AtkObject* was = gState->Focus ? known(gState->Focus) : nullptr)
    atk_object_notify_state_change(was, ATK_STATE_FOCUSED, FALSE);
  gState->Focus = id;
  if (AtkObject* now = id ? atkObjectFor(id) : nullptr)
    atk_object_notify_state_change(now, ATK_STATE_FOCUSED, TRUE);
}

void emit(const a11yTree* before, const a11yTree& after, const a11yEvent& ev) {
  if (ev.Kind == a11yEventKind::ChildrenChanged) return childrenChanged(before, after, ev.Node);
  if (ev.Kind == a11yEventKind::FocusMoved) return focusMoved(ev.Node);
  const a11yNode* now = after.find(ev.Node);
  if (!now) return;
  if (ev.Kind == a11yEventKind::Announcement) {
    // ATK 2.46 has no announcement signal: text inserted into a polite live region (the
    // object's "live" attribute) is what readers say. The object's text stays its name, so
    // the seconds of the countdown change it without anyone speaking.
    AtkObject* obj = atkObjectFor(ev.Node);
    if (!obj || ev.Text.empty()) return;
    g_signal_emit_by_name(obj, "text-insert", 0, static_cast<gint>(atkCharCount(ev.Text)),
                          ev.Text.c_str());
    return;
  }
  AtkObject* obj = known(ev.Node);
  if (!obj) return;
  const a11yNode* was = before ? before->find(ev.Node) : nullptr;
  switch (ev.Kind) {
    case a11yEventKind::NameChanged:
      g_object_notify(G_OBJECT(obj), "accessible-name");
      break;
    case a11yEventKind::ValueChanged:
      if (now->Role == a11yRole::Entry || now->Role == a11yRole::Log) {
        textChanged(obj, was ? a11yTextOf(*was) : std::string(), a11yTextOf(*now));
        caretMoved(obj, was, *now);
      } else if (now->Role == a11yRole::ComboBox) {
        g_signal_emit_by_name(obj, "selection-changed");
      }
      break;
    case a11yEventKind::TextAppended:
      g_signal_emit_by_name(obj, "text-insert", static_cast<gint>(ev.Offset),
                            static_cast<gint>(atkCharCount(ev.Text)), ev.Text.c_str());
      break;
    case a11yEventKind::CaretMoved: caretMoved(obj, was, *now); break;
    case a11yEventKind::StatesChanged: statesChanged(obj, *now, ev.Changed); break;
    case a11yEventKind::BoundsChanged: {
      AtkRectangle r{static_cast<gint>(now->Bounds.X), static_cast<gint>(now->Bounds.Y),
                     static_cast<gint>(now->Bounds.W), static_cast<gint>(now->Bounds.H)};
      g_signal_emit_by_name(obj, "bounds-changed", &r);
      break;
    }
    default: break;
  }
}

// Objects whose nodes are gone say so (readers drop them) and are let go.
void dropGone(const a11yTree& after) {
  for (auto it = gState->Objects.begin(); it != gState->Objects.end();) {
    if (it->first == kAtkAppId || after.find(it->first)) {
      ++it;
      continue;
    }
    atkMarkGone(it->second);
    atk_object_notify_state_change(it->second, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(it->second);
    it = gState->Objects.erase(it);
  }
}

// D-Bus carries only valid UTF-8 (libdbus ends the process on anything else), while the
// window's texts may be cut inside a character at a byte limit or hold a tool's raw output:
// such bytes become U+FFFD. Most trees are valid and are kept as they are.
bool validText(const std::string& s) {
  return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
}

void makeValid(std::string& s) {
  if (validText(s)) return;
  gchar* v = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
  s = v;
  g_free(v);
}

a11ySnapshot validTree(a11ySnapshot t) {
  bool ok = true;
  for (const a11yNode& n : t->Nodes)
    ok = ok && validText(n.Name) && validText(n.Description) && validText(n.Value) &&
         validText(n.LiveText);
  if (ok) return t;
  auto fixed = std::make_shared<a11yTree>(*t);
  for (a11yNode& n : fixed->Nodes) {
    makeValid(n.Name);
    makeValid(n.Description);
    makeValid(n.Value);
    makeValid(n.LiveText);
  }
  return fixed;
}

struct update {
  a11ySnapshot Tree;
  std::vector<a11yEvent> Events;
};

gboolean applyUpdate(gpointer data) {
  auto* u = static_cast<update*>(data);
  if (!gState || !u->Tree) return G_SOURCE_REMOVE;
  a11ySnapshot before = gState->Tree;
  u->Tree = validTree(std::move(u->Tree));
  gState->Tree = u->Tree;
  // Before the root registers no reader can have seen anything: the tree is told as a whole
  // then (tellFirstTree).
  if (!gState->OnBus) return G_SOURCE_REMOVE;
  for (a11yEvent& ev : u->Events) makeValid(ev.Text);
  for (const a11yEvent& ev : u->Events) emit(before.get(), *u->Tree, ev);
  dropGone(*u->Tree);
  return G_SOURCE_REMOVE;
}

// Right after the root registered with the first drawn frame's tree: what a reader is told of a
// window that appears.
void tellFirstTree() {
  gState->OnBus = true;
  // Readers keep to the active window: say so when the window has the keyboard already.
  if (gState->Active)
    if (AtkObject* win = atkObjectFor(kA11yWindow)) g_signal_emit_by_name(win, "activate");
  if (gState->Tree->Focus != 0) focusMoved(gState->Tree->Focus);
}

// Whether the window has the keyboard, as its frame's "active" state: readers present focus
// changes only in the active window, so a focus the program moves while the user works in
// another window (the end button at the run's end) is not read out over that window.
gboolean applyActive(gpointer data) {
  bool active = GPOINTER_TO_INT(data) != 0;
  if (!gState || gState->Active == active) return G_SOURCE_REMOVE;
  gState->Active = active;
  if (AtkObject* win = known(kA11yWindow)) {
    atk_object_notify_state_change(win, ATK_STATE_ACTIVE, active);
    g_signal_emit_by_name(win, active ? "activate" : "deactivate");
  }
  return G_SOURCE_REMOVE;
}

void attach(GMainContext* ctx, GSourceFunc fn, gpointer data, GDestroyNotify done);

// GLFW has one focus callback per window: the one installed before (the input layer's, through
// ImGui's) is called first.
void onWindowFocus(GLFWwindow* win, int focused) {
  if (gAdapter && gAdapter->PreviousFocusCallback) gAdapter->PreviousFocusCallback(win, focused);
  if (gAdapter && !gAdapter->Stopping && !gAdapter->Ended)
    attach(gAdapter->Context, applyActive, GINT_TO_POINTER(focused ? 1 : 0), nullptr);
}

// Always queued, never run here: g_main_context_invoke would run the function at once on the
// calling thread whenever that thread can acquire the context (before the GLib thread has).
void attach(GMainContext* ctx, GSourceFunc fn, gpointer data, GDestroyNotify done) {
  GSource* s = g_idle_source_new();
  g_source_set_priority(s, G_PRIORITY_DEFAULT);
  g_source_set_callback(s, fn, data, done);
  g_source_attach(s, ctx);
  g_source_unref(s);
}

// ---- The GLib thread

void serve(a11yAdapter* a, std::string session, bool active) {
  GMainContext* ctx = a->Context;
  g_main_context_acquire(ctx);
  atkState state;
  state.Post = a->Post;
  state.Active = active;
  bool up = false;
  if (!a->Stopping && accessibilityBusReachable(session, a->Cancel) && !a->Stopping) {
    gState = &state;
    // The root registers with the first drawn frame's tree, so that a reader that asks at once
    // finds the application named and its window there, not an empty application.
    while (!a->Stopping && !state.Tree) g_main_context_iteration(ctx, TRUE);
  }
  if (gState && !a->Stopping) {
    hookAtkUtil();
    // The root exists before the bridge asks for it.
    atkObjectFor(kAtkAppId);
    up = atk_bridge_adaptor_init(nullptr, nullptr) == 0;
    if (up) tellFirstTree();
  }
  if (up) {
    // Blocks in poll until a reader calls, an update comes or stop wakes it: no timers.
    while (!a->Stopping) g_main_context_iteration(ctx, TRUE);
    atk_bridge_adaptor_cleanup();
  }
  a->Ended = true;
  gState = nullptr;
  // Updates queued after the end are dropped with their data.
  while (g_main_context_iteration(ctx, FALSE)) {
  }
  for (auto& [id, obj] : state.Objects) g_object_unref(obj);
  state.Objects.clear();
  g_main_context_release(ctx);
}

}  // namespace

atkState* atkCurrent() { return gState; }

AtkObject* atkObjectFor(a11yId id) {
  if (!gState) return nullptr;
  if (AtkObject* o = known(id)) return o;
  a11yRole role = a11yRole::Window;
  if (id != kAtkAppId) {
    const a11yNode* n = gState->Tree ? gState->Tree->find(id) : nullptr;
    if (!n) return nullptr;
    role = n->Role;
  }
  AtkObject* o = atkNewObject(id, role);
  gState->Objects.emplace(id, o);
  return o;
}

AtkObject* atkRefObjectFor(a11yId id) {
  AtkObject* o = atkObjectFor(id);
  return o ? ATK_OBJECT(g_object_ref(o)) : nullptr;
}

bool atkPost(const a11yRequest& r) {
  if (!gState || !gState->Post || !gState->Tree || !gState->Tree->find(r.Node)) return false;
  gState->Post(r);
  return true;
}

a11yAdapter* startA11yAdapter(GLFWwindow* win, a11yPost post) {
  // Without a session bus there is no accessibility bus to ask for; libdbus would otherwise
  // try to start a bus of its own ("autolaunch"), which takes seconds and leaves a daemon behind.
  if (!accessibilityBusOffered()) return nullptr;
  std::string session = sessionBusAddress();
  if (gStarted.exchange(true)) return nullptr;
  auto* a = new a11yAdapter;
  a->Window = win;
  a->Post = std::move(post);
  a->Context = g_main_context_default();
  g_main_context_ref(a->Context);
  a->Cancel = g_cancellable_new();
  bool active = win && glfwGetWindowAttrib(win, GLFW_FOCUSED);
  // The bus is asked on the GLib thread: the window shows at once whatever the bus does.
  a->Thread = std::thread(serve, a, std::move(session), active);
  gAdapter = a;
  if (win) a->PreviousFocusCallback = glfwSetWindowFocusCallback(win, onWindowFocus);
  return a;
}

void publishA11y(a11yAdapter* a, a11ySnapshot tree, const std::vector<a11yEvent>& events) {
  // Before the bridge is up the snapshot is still wanted (it is what the root will show);
  // once the thread gave up (no bus) nothing is queued.
  if (!a || !tree || a->Stopping || a->Ended) return;
  attach(a->Context, applyUpdate, new update{std::move(tree), events},
         [](gpointer p) { delete static_cast<update*>(p); });
}

void stopA11yAdapter(a11yAdapter* a) {
  if (!a) return;
  if (a->Window) glfwSetWindowFocusCallback(a->Window, a->PreviousFocusCallback);
  gAdapter = nullptr;
  a->Stopping = true;
  g_cancellable_cancel(a->Cancel);
  g_main_context_wakeup(a->Context);
  if (a->Thread.joinable()) a->Thread.join();
  // An update queued while the thread ended is freed here.
  g_main_context_acquire(a->Context);
  while (g_main_context_iteration(a->Context, FALSE)) {
  }
  g_main_context_release(a->Context);
  g_object_unref(a->Cancel);
  g_main_context_unref(a->Context);
  delete a;
  gStarted = false;
}

}  // namespace zel
