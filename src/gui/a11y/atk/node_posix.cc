// The ATK object of one tree node: role, name, states, relations, place on screen, actions
// and the option list's selection. It holds only the node's id; every answer is read from
// the current snapshot, so an object whose node is gone answers as defunct.
#include <cstring>
#include <string>

#include "gui/a11y/atk/adapter_posix.h"

namespace zel {
namespace {

struct zelAtkNode {
  AtkObject Parent;
  a11yId Id;
  // Its node left the tree: a reader may still hold the object, and a node with the same id
  // may come back later (the option list reopened) with an object of its own.
  bool Gone;
};
struct zelAtkNodeClass {
  AtkObjectClass Parent;
};

// The interfaces an object type carries. AT-SPI tells readers which interfaces an object has
// from its GType, so a button must not be a type that also claims Table or Text: one type
// per combination, made when first needed.
enum : unsigned {
  kIfAction = 1u << 0,
  kIfText = 1u << 1,
  kIfEditable = 1u << 2,
  kIfSelection = 1u << 3,
  kIfTable = 1u << 4,
  kIfTableCell = 1u << 5,
  // No calls, only signals: "activate" tells readers which window is the active one.
  kIfWindow = 1u << 6,
};

unsigned interfacesOf(a11yRole role) {
  switch (role) {
    case a11yRole::PushButton:
    case a11yRole::ComboBox: return kIfAction | kIfSelection;
    case a11yRole::ListItem: return kIfAction;
    case a11yRole::Window: return kIfWindow;
    case a11yRole::Entry: return kIfText | kIfEditable;
    case a11yRole::StaticText:
    case a11yRole::Label:
    case a11yRole::Status:
    case a11yRole::Log: return kIfText;
    case a11yRole::List: return kIfSelection;
    case a11yRole::Table: return kIfTable;
    case a11yRole::ColumnHeader:
    case a11yRole::RowHeader:
    case a11yRole::Cell: return kIfTableCell;
    default: return 0;
  }
}

AtkRole atkRoleOf(a11yRole role) {
  switch (role) {
    case a11yRole::Window: return ATK_ROLE_FRAME;
    case a11yRole::Image: return ATK_ROLE_IMAGE;
    case a11yRole::StaticText: return ATK_ROLE_LABEL;
    case a11yRole::Separator: return ATK_ROLE_SEPARATOR;
    case a11yRole::Form: return ATK_ROLE_FORM;
    case a11yRole::Label: return ATK_ROLE_LABEL;
    case a11yRole::ComboBox: return ATK_ROLE_COMBO_BOX;
    case a11yRole::List: return ATK_ROLE_LIST;
    case a11yRole::ListItem: return ATK_ROLE_LIST_ITEM;
    case a11yRole::Entry: return ATK_ROLE_ENTRY;
    case a11yRole::PushButton: return ATK_ROLE_PUSH_BUTTON;
    case a11yRole::Status: return ATK_ROLE_STATUSBAR;
    case a11yRole::ProgressBar: return ATK_ROLE_PROGRESS_BAR;
    case a11yRole::Table: return ATK_ROLE_TABLE;
    case a11yRole::Row: return ATK_ROLE_TABLE_ROW;
    case a11yRole::ColumnHeader: return ATK_ROLE_COLUMN_HEADER;
    case a11yRole::RowHeader: return ATK_ROLE_ROW_HEADER;
    case a11yRole::Cell: return ATK_ROLE_TABLE_CELL;
    case a11yRole::Log: return ATK_ROLE_LOG;
  }
  return ATK_ROLE_UNKNOWN;
}

a11yId idOf(gpointer obj) { return reinterpret_cast<zelAtkNode*>(obj)->Id; }

const a11yTree* tree() {
  atkState* s = atkCurrent();
  return s && s->Tree ? s->Tree.get() : nullptr;
}

// ---- AtkObject

const gchar* nodeName(AtkObject* obj) {
  a11yId id = idOf(obj);
  const a11yTree* t = tree();
  if (id == kAtkAppId) {
    // The application is named as its window is.
    const a11yNode* w = t ? t->find(kA11yWindow) : nullptr;
    return w ? w->Name.c_str() : "";
  }
  const a11yNode* n = atkNodeOf(obj);
  return n ? n->Name.c_str() : "";
}

const gchar* nodeDescription(AtkObject* obj) {
  const a11yNode* n = atkNodeOf(obj);
  return n ? n->Description.c_str() : "";
}

AtkObject* nodeParent(AtkObject* obj) {
  a11yId id = idOf(obj);
  if (id == kAtkAppId) return nullptr;
  if (id == kA11yWindow) return atkObjectFor(kAtkAppId);
  const a11yNode* n = atkNodeOf(obj);
  return n ? atkObjectFor(n->Parent) : nullptr;
}

gint nodeChildCount(AtkObject* obj) {
  if (idOf(obj) == kAtkAppId) return tree() && tree()->find(kA11yWindow) ? 1 : 0;
  const a11yNode* n = atkNodeOf(obj);
  return n ? static_cast<gint>(n->Children.size()) : 0;
}

AtkObject* nodeRefChild(AtkObject* obj, gint i) {
  if (idOf(obj) == kAtkAppId) return i == 0 ? atkRefObjectFor(kA11yWindow) : nullptr;
  const a11yNode* n = atkNodeOf(obj);
  if (!n || i < 0 || static_cast<size_t>(i) >= n->Children.size()) return nullptr;
  return atkRefObjectFor(n->Children[static_cast<size_t>(i)]);
}

gint nodeIndexInParent(AtkObject* obj) {
  a11yId id = idOf(obj);
  if (id == kAtkAppId) return -1;
  if (id == kA11yWindow) return 0;
  const a11yNode* n = atkNodeOf(obj);
  const a11yNode* p = n && tree() ? tree()->find(n->Parent) : nullptr;
  if (!p) return -1;
  for (size_t i = 0; i < p->Children.size(); ++i)
    if (p->Children[i] == id) return static_cast<gint>(i);
  return -1;
}

AtkRole nodeRole(AtkObject* obj) {
  if (idOf(obj) == kAtkAppId) return ATK_ROLE_APPLICATION;
  const a11yNode* n = atkNodeOf(obj);
  return n ? atkRoleOf(n->Role) : ATK_ROLE_UNKNOWN;
}

AtkStateSet* nodeStates(AtkObject* obj) {
  AtkStateSet* set = atk_state_set_new();
  a11yId id = idOf(obj);
  if (id == kAtkAppId) return set;
  const a11yNode* n = atkNodeOf(obj);
  if (!n) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  uint32_t s = n->States;
  if (!(s & kA11yOffscreen)) {
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
  }
  if (s & kA11yEnabled) {
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  }
  struct {
    uint32_t Bit;
    AtkStateType Atk;
  } const map[] = {
      {kA11yFocusable, ATK_STATE_FOCUSABLE}, {kA11yFocused, ATK_STATE_FOCUSED},
      {kA11yExpandable, ATK_STATE_EXPANDABLE}, {kA11yExpanded, ATK_STATE_EXPANDED},
      {kA11ySelectable, ATK_STATE_SELECTABLE}, {kA11ySelected, ATK_STATE_SELECTED},
      {kA11yReadOnly, ATK_STATE_READ_ONLY},  {kA11yBusy, ATK_STATE_BUSY},
      {kA11yMultiLine, ATK_STATE_MULTI_LINE}, {kA11yEditable, ATK_STATE_EDITABLE},
  };
  for (const auto& m : map)
    if (s & m.Bit) atk_state_set_add_state(set, m.Atk);
  if (n->Role == a11yRole::Entry && !(s & kA11yMultiLine))
    atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
  // The progress bar only ever runs without a known end.
  if (n->Role == a11yRole::ProgressBar) atk_state_set_add_state(set, ATK_STATE_INDETERMINATE);
  if (n->Role == a11yRole::Window) {
    if (atkCurrent()->Active) atk_state_set_add_state(set, ATK_STATE_ACTIVE);
    atk_state_set_add_state(set, ATK_STATE_RESIZABLE);
  }
  return set;
}

// A form row's label and its control point at each other, so a reader that meets either
// knows the pair.
AtkRelationSet* nodeRelations(AtkObject* obj) {
  AtkRelationSet* set = atk_relation_set_new();
  struct {
    a11yId Label, Control;
  } const pairs[] = {{kA11yDepartmentLabel, kA11yDepartment},
                     {kA11yDescriptionLabel, kA11yDescription}};
  a11yId id = idOf(obj);
  for (const auto& p : pairs) {
    AtkRelationType type = ATK_RELATION_NULL;
    a11yId other = 0;
    if (id == p.Label) type = ATK_RELATION_LABEL_FOR, other = p.Control;
    if (id == p.Control) type = ATK_RELATION_LABELLED_BY, other = p.Label;
    AtkObject* target = type != ATK_RELATION_NULL ? atkObjectFor(other) : nullptr;
    if (target) atk_relation_set_add_relation_by_type(set, type, target);
  }
  return set;
}

// The status line is a polite live region: readers that follow the live-region convention
// say what is inserted into its text (the announcements) and nothing else.
AtkAttributeSet* nodeAttributes(AtkObject* obj) {
  const a11yNode* n = atkNodeOf(obj);
  AtkAttributeSet* set = nullptr;
  auto add = [&set](const char* name, const char* value) {
    auto* a = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    a->name = g_strdup(name);
    a->value = g_strdup(value);
    set = g_slist_prepend(set, a);
  };
  if (!n) return set;
  if (n->Live == a11yLive::Polite) {
    add("live", "polite");
    add("container-live", "polite");
    add("atomic", "true");
    add("container-atomic", "true");
  } else if (n->Role == a11yRole::Log) {
    // A log is polite by its role; its lines are not to be read as they come.
    add("live", "off");
    add("container-live", "off");
  }
  if (n->Role == a11yRole::Table) add("layout-guess", "false");
  return set;
}

void nodeClassInit(gpointer klass, gpointer) {
  auto* ac = ATK_OBJECT_CLASS(klass);
  ac->get_name = nodeName;
  ac->get_description = nodeDescription;
  ac->get_parent = nodeParent;
  ac->get_n_children = nodeChildCount;
  ac->ref_child = nodeRefChild;
  ac->get_index_in_parent = nodeIndexInParent;
  ac->get_role = nodeRole;
  ac->ref_state_set = nodeStates;
  ac->ref_relation_set = nodeRelations;
  ac->get_attributes = nodeAttributes;
}

GType nodeBaseType() {
  static GType type = 0;
  if (!type) {
    GTypeInfo info{};
    info.class_size = sizeof(zelAtkNodeClass);
    info.class_init = nodeClassInit;
    info.instance_size = sizeof(zelAtkNode);
    type = g_type_register_static(ATK_TYPE_OBJECT, "ZelA11yNode", &info, GTypeFlags(0));
  }
  return type;
}

// ---- AtkComponent

// The tree gives screen pixels; ATK may ask relative to the window or to the parent.
void componentExtents(AtkComponent* c, gint* x, gint* y, gint* w, gint* h, AtkCoordType coords) {
  *x = *y = *w = *h = 0;
  const a11yNode* n = atkNodeOf(ATK_OBJECT(c));
  if (!n) return;
  float ox = 0, oy = 0;
  const a11yTree* t = tree();
  if (coords == ATK_XY_WINDOW) {
    if (const a11yNode* win = t->find(kA11yWindow)) ox = win->Bounds.X, oy = win->Bounds.Y;
  } else if (coords == ATK_XY_PARENT) {
    if (const a11yNode* p = t->find(n->Parent)) ox = p->Bounds.X, oy = p->Bounds.Y;
  }
  *x = static_cast<gint>(n->Bounds.X - ox);
  *y = static_cast<gint>(n->Bounds.Y - oy);
  *w = static_cast<gint>(n->Bounds.W);
  *h = static_cast<gint>(n->Bounds.H);
}

bool inside(const a11yRect& r, float x, float y) {
  return x >= r.X && y >= r.Y && x < r.X + r.W && y < r.Y + r.H;
}

// The deepest descendant under a point (children drawn later lie on top).
AtkObject* componentAt(AtkComponent* c, gint x, gint y, AtkCoordType coords) {
  const a11yTree* t = tree();
  const a11yNode* n = atkNodeOf(ATK_OBJECT(c));
  if (!n) return nullptr;
  float px = static_cast<float>(x), py = static_cast<float>(y);
  if (coords == ATK_XY_WINDOW) {
    if (const a11yNode* win = t->find(kA11yWindow)) px += win->Bounds.X, py += win->Bounds.Y;
  }
  const a11yNode* hit = nullptr;
  for (const a11yNode* at = n; at;) {
    const a11yNode* next = nullptr;
    for (auto it = at->Children.rbegin(); it != at->Children.rend() && !next; ++it) {
      const a11yNode* ch = t->find(*it);
      if (ch && !(ch->States & kA11yOffscreen) && inside(ch->Bounds, px, py)) next = ch;
    }
    if (next) hit = next;
    at = next;
  }
  return hit ? atkRefObjectFor(hit->Id) : nullptr;
}

gboolean componentGrabFocus(AtkComponent* c) {
  return atkPost(a11yRequest{atkIdOf(ATK_OBJECT(c)), a11yAction::Focus, -1, {}});
}

gboolean componentScrollTo(AtkComponent* c, AtkScrollType) {
  return atkPost(a11yRequest{atkIdOf(ATK_OBJECT(c)), a11yAction::ScrollIntoView, -1, {}});
}

void initComponent(gpointer iface, gpointer) {
  auto* i = static_cast<AtkComponentIface*>(iface);
  i->get_extents = componentExtents;
  i->ref_accessible_at_point = componentAt;
  i->grab_focus = componentGrabFocus;
  i->scroll_to = componentScrollTo;
  i->get_layer = [](AtkComponent*) { return ATK_LAYER_WIDGET; };
}

// ---- AtkAction: one action per object (press a button, open or close the drop-down,
// choose an option).

const char* actionName(const a11yNode* n) {
  if (!n) return nullptr;
  switch (n->Role) {
    case a11yRole::ComboBox: return "press";
    case a11yRole::ListItem: return "select";
    default: return "click";
  }
}

gboolean actionDo(AtkAction* a, gint i) {
  const a11yNode* n = atkNodeOf(ATK_OBJECT(a));
  if (!n || i != 0) return FALSE;
  if (n->Role == a11yRole::ListItem) {
    gint index = nodeIndexInParent(ATK_OBJECT(a));
    return atkPost(a11yRequest{n->Parent, a11yAction::Select, index, {}});
  }
  return atkPost(a11yRequest{n->Id, a11yAction::Press, -1, {}});
}

void initAction(gpointer iface, gpointer) {
  auto* i = static_cast<AtkActionIface*>(iface);
  i->do_action = actionDo;
  i->get_n_actions = [](AtkAction* a) -> gint { return atkNodeOf(ATK_OBJECT(a)) ? 1 : 0; };
  i->get_name = [](AtkAction* a, gint k) -> const gchar* {
    return k == 0 ? actionName(atkNodeOf(ATK_OBJECT(a))) : nullptr;
  };
  i->get_localized_name = i->get_name;
  i->get_description = [](AtkAction*, gint) -> const gchar* { return nullptr; };
  i->get_keybinding = [](AtkAction*, gint) -> const gchar* { return nullptr; };
}

// ---- AtkSelection: the department list, whose children are the options, and the drop-down,
// which selects among its list's options (as readers ask a combo box for its value).

const a11yNode* optionsOf(AtkSelection* s) {
  const a11yNode* n = atkNodeOf(ATK_OBJECT(s));
  if (n && n->Role == a11yRole::ComboBox) {
    for (a11yId c : n->Children)
      if (const a11yNode* l = tree()->find(c); l && l->Role == a11yRole::List) return l;
    return nullptr;
  }
  return n;
}

const a11yNode* childNode(AtkSelection* s, gint i) {
  const a11yNode* n = optionsOf(s);
  if (!n || i < 0 || static_cast<size_t>(i) >= n->Children.size()) return nullptr;
  return tree()->find(n->Children[static_cast<size_t>(i)]);
}

void initSelection(gpointer iface, gpointer) {
  auto* i = static_cast<AtkSelectionIface*>(iface);
  i->add_selection = [](AtkSelection* s, gint k) -> gboolean {
    if (!childNode(s, k)) return FALSE;
    return atkPost(a11yRequest{optionsOf(s)->Id, a11yAction::Select, k, {}});
  };
  i->is_child_selected = [](AtkSelection* s, gint k) -> gboolean {
    const a11yNode* c = childNode(s, k);
    return c && (c->States & kA11ySelected);
  };
  i->get_selection_count = [](AtkSelection* s) -> gint {
    const a11yNode* n = optionsOf(s);
    gint count = 0;
    for (size_t k = 0; n && k < n->Children.size(); ++k)
      if (const a11yNode* c = tree()->find(n->Children[k]); c && (c->States & kA11ySelected))
        ++count;
    return count;
  };
  i->ref_selection = [](AtkSelection* s, gint k) -> AtkObject* {
    const a11yNode* n = optionsOf(s);
    for (size_t j = 0; n && j < n->Children.size(); ++j)
      if (const a11yNode* c = tree()->find(n->Children[j]); c && (c->States & kA11ySelected))
        if (k-- == 0) return atkRefObjectFor(c->Id);
    return nullptr;
  };
}

void initText(gpointer iface, gpointer) { atkInitText(static_cast<AtkTextIface*>(iface)); }
void initEditable(gpointer iface, gpointer) {
  atkInitEditableText(static_cast<AtkEditableTextIface*>(iface));
}
void initTable(gpointer iface, gpointer) { atkInitTable(static_cast<AtkTableIface*>(iface)); }
void initTableCell(gpointer iface, gpointer) {
  atkInitTableCell(static_cast<AtkTableCellIface*>(iface));
}

GType typeFor(unsigned mask) {
  static GType types[128] = {};  // every combination of the bits above
  if (types[mask]) return types[mask];
  GTypeInfo info{};
  info.class_size = sizeof(zelAtkNodeClass);
  info.instance_size = sizeof(zelAtkNode);
  std::string name = "ZelA11yNode" + std::to_string(mask);
  GType t = g_type_register_static(nodeBaseType(), name.c_str(), &info, GTypeFlags(0));
  GInterfaceInfo component{initComponent, nullptr, nullptr};
  g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
  struct {
    unsigned Bit;
    GType (*Type)();
    GInterfaceInitFunc Init;
  } const ifaces[] = {
      {kIfAction, atk_action_get_type, initAction},
      {kIfText, atk_text_get_type, initText},
      {kIfEditable, atk_editable_text_get_type, initEditable},
      {kIfSelection, atk_selection_get_type, initSelection},
      {kIfTable, atk_table_get_type, initTable},
      {kIfTableCell, atk_table_cell_get_type, initTableCell},
      {kIfWindow, atk_window_get_type, nullptr},
  };
  for (const auto& f : ifaces) {
    if (!(mask & f.Bit)) continue;
    GInterfaceInfo ii{f.Init, nullptr, nullptr};
    g_type_add_interface_static(t, f.Type(), &ii);
  }
  types[mask] = t;
  return t;
}

}  // namespace

a11yId atkIdOf(AtkObject* obj) { return idOf(obj); }

const a11yNode* atkNodeOf(AtkObject* obj) {
  const a11yTree* t = tree();
  a11yId id = idOf(obj);
  if (reinterpret_cast<zelAtkNode*>(obj)->Gone) return nullptr;
  return t && id != kAtkAppId ? t->find(id) : nullptr;
}

void atkMarkGone(AtkObject* obj) { reinterpret_cast<zelAtkNode*>(obj)->Gone = true; }

AtkObject* atkNewObject(a11yId id, a11yRole role) {
  unsigned mask = id == kAtkAppId ? 0 : interfacesOf(role);
  auto* obj = static_cast<zelAtkNode*>(g_object_new(typeFor(mask), nullptr));
  obj->Id = id;
  obj->Gone = false;
  AtkObject* a = ATK_OBJECT(obj);
  // Kept in the object too: the bridge reads role and layer fields directly in places.
  a->role = id == kAtkAppId ? ATK_ROLE_APPLICATION : atkRoleOf(role);
  a->layer = ATK_LAYER_WIDGET;
  return a;
}

}  // namespace zel
