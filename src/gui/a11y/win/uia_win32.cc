// UI Automation: a fragment per node of the window's tree, the window node being the fragment
// root that WM_GETOBJECT hands out. A fragment holds only its node's id and looks the node up
// in the latest snapshot on every call (UI Automation calls on threads of its own); a node that
// has gone answers kUiaElementNotAvailable, which tells the client to drop the element.
// The control patterns a node offers follow its role: Invoke (buttons), Value (the entry, the
// log read-only, the drop-down's chosen text), ExpandCollapse and Selection (the drop-down),
// SelectionItem (its options), Grid and Table (the result grid), GridItem, TableItem and
// ScrollItem (its row headers and cells: a11y/win/uia_table_win32.cc), Text (the entry and the
// log: a11y/win/uia_text_win32.cc).
#include <vector>

#include "gui/a11y/win/adapter_win32.h"
#include "gui/a11y/win/com_object_win32.h"
#include "gui/a11y/win/uia_patterns_win32.h"
#include "platform/wide_win32.h"

namespace zel {
namespace {

// Answers for one node through every interface it lists, whatever that node's role;
// GetPatternProvider is where the role decides which patterns a client is given. Its two members
// are set at construction and never reassigned, so calls arriving on several threads share no
// changing state in the object itself.
class uiaProvider final
    : public comObject<uiaProvider, IRawElementProviderSimple, IRawElementProviderFragment,
                       IRawElementProviderFragmentRoot, IInvokeProvider, IValueProvider,
                       IExpandCollapseProvider, ISelectionProvider, ISelectionItemProvider> {
 public:
  uiaProvider(a11yShared s, a11yId id) : S(std::move(s)), Id(id) {}

  // Only the window's node is the fragment root.
  bool offers(REFIID riid) const {
    // False just for the fragment root interface on a node other than the window. The pattern
    // interfaces pass for every node, a button's ISelectionProvider included, since this test does
    // not look at the role.
    return riid != __uuidof(IRawElementProviderFragmentRoot) || Id == kA11yWindow;
  }

  // IRawElementProviderSimple
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(enum ProviderOptions* out) override {
    if (!out) return E_POINTER;
    // Called by COM's rules: from the multithreaded apartment, on any of its threads.
    *out = ProviderOptions(ProviderOptions_ServerSideProvider | ProviderOptions_UseComThreading);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    a11ySnapshot t;
    // The node pointer points into the snapshot held by t, so t has to stay in scope for as long
    // as n is used. The other methods follow the same pattern.
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    bool has = false;
    switch (pattern) {
      case UIA_InvokePatternId:
        has = n->Role == a11yRole::PushButton;
        break;
      case UIA_ValuePatternId:
        has =
            n->Role == a11yRole::Entry || n->Role == a11yRole::Log || n->Role == a11yRole::ComboBox;
        break;
      case UIA_ExpandCollapsePatternId:
        has = n->Role == a11yRole::ComboBox;
        break;
      case UIA_SelectionPatternId:
        has = n->Role == a11yRole::ComboBox || n->Role == a11yRole::List;
        break;
      case UIA_SelectionItemPatternId:
        has = n->Role == a11yRole::ListItem;
        break;
      case UIA_GridPatternId:
      case UIA_TablePatternId:
        // Grid and table patterns live in a separate object because this class does not implement
        // their interfaces, hence the direct return instead of setting has. For another role out
        // stays null.
        if (n->Role == a11yRole::Table) *out = newUiaTablePattern(S, Id);
        return S_OK;
      case UIA_GridItemPatternId:
      case UIA_TableItemPatternId:
      case UIA_ScrollItemPatternId:
        if (isTableItem(*n)) *out = newUiaTablePattern(S, Id);
        return S_OK;
      default:
        break;
    }
    // Text has no case in the switch, so it arrives here through default with has still false. An
    // entry or log therefore offers both Value and Text, from two different objects.
    if (pattern == UIA_TextPatternId && (n->Role == a11yRole::Entry || n->Role == a11yRole::Log)) {
      *out = newUiaTextProvider(S, Id);
      return S_OK;
    }
    // Null together with S_OK is how UI Automation is told that a pattern is not supported; an
    // error code would report a failed call instead.
    if (!has) return S_OK;
    // The pattern is this same object, and QueryInterface adds the reference that the caller will
    // release. It also settles which IUnknown is handed out, as the class inherits one through
    // each of its interfaces.
    return QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(out)) == S_OK
               ? S_OK
               : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID prop, VARIANT* out) override {
    if (!out) return E_POINTER;
    // Done before the lookup so that the caller holds a valid empty variant on the failure path
    // too. An empty variant with S_OK means that this provider does not supply the property.
    VariantInit(out);
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    // The root's name is the window's title, which its host provider gives.
    if (n->Id == kA11yWindow && prop == UIA_NamePropertyId) return S_OK;
    *out = uiaPropertyValue(*t, *n, prop);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Only the root stands for a window; the system's provider of that window supplies its
    // frame's properties (title, process, window pattern).
    if (Id != kA11yWindow) return S_OK;
    a11ySnapshot t = S->tree();
    // Nothing is read from the tree here; its presence is the condition for using the window
    // handle below.
    if (!t) return kUiaElementNotAvailable;
    return S->Uia.HostProviderFromHwnd(S->Window, out);
  }

  // IRawElementProviderFragment
  HRESULT STDMETHODCALLTYPE Navigate(enum NavigateDirection dir,
                                     IRawElementProviderFragment** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    // Zero stands for no neighbour. If it is still zero after the switch, the answer is null with
    // S_OK, which tells the client that there is nothing in that direction.
    a11yId to = 0;
    switch (dir) {
      case NavigateDirection_Parent:
        to = n->Parent;
        break;
      case NavigateDirection_FirstChild:
        if (!n->Children.empty()) to = n->Children.front();
        break;
      case NavigateDirection_LastChild:
        if (!n->Children.empty()) to = n->Children.back();
        break;
      case NavigateDirection_NextSibling:
      case NavigateDirection_PreviousSibling: {
        const a11yNode* p = t->find(n->Parent);
        // A node whose parent is not in the snapshot is treated as having no siblings.
        if (!p) break;
        const auto& c = p->Children;
        // A node does not know its own position, so it is searched for among the parent's
        // children. With children 5, 9, 12, node 9 gets 12 as next and 5 as previous; node 12 has
        // no next, because index 3 is outside the list.
        for (size_t i = 0; i < c.size(); ++i) {
          if (c[i] != n->Id) continue;
          if (dir == NavigateDirection_NextSibling && i + 1 < c.size()) to = c[i + 1];
          if (dir == NavigateDirection_PreviousSibling && i > 0) to = c[i - 1];
        }
        break;
      }
    }
    if (to) *out = fragment(to);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    a11ySnapshot t;
    // Only the node's existence matters here: an element that has gone must not keep answering
    // with an id.
    if (!self(t)) return kUiaElementNotAvailable;
    // The root's id comes from its window; a fragment's is unique inside it, prefixed by the
    // window's through UiaAppendRuntimeId.
    if (Id == kA11yWindow) return S_OK;
    // Two integers: the marker, then the node's id, so node 7 gives {kUiaAppendRuntimeId, 7}.
    // Clients compare elements by this id, and a node must keep its id from one snapshot to the
    // next to be recognised as the same element.
    SAFEARRAY* a = SafeArrayCreateVector(VT_I4, 0, 2);
    if (!a) return E_OUTOFMEMORY;
    LONG i = 0;
    int v = kUiaAppendRuntimeId;
    // SafeArrayPutElement copies the value, which is why v can be reused for the second element.
    SafeArrayPutElement(a, &i, &v);
    i = 1;
    v = int(Id);
    SafeArrayPutElement(a, &i, &v);
    *out = a;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BoundingRectangle(struct UiaRect* out) override {
    if (!out) return E_POINTER;
    *out = UiaRect{};
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    // The root's rectangle is its window's (from the host provider).
    if (Id == kA11yWindow) return S_OK;
    *out = UiaRect{n->Bounds.X, n->Bounds.Y, n->Bounds.W, n->Bounds.H};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override {
    // Null with S_OK reports that no other fragment roots are nested under this node.
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetFocus() override {
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    // The root reports success without posting a request, and this comes before the focusable test
    // so that its flags do not matter.
    if (Id == kA11yWindow) return S_OK;
    if (!(n->States & kA11yFocusable)) return kUiaInvalidOperation;
    return request({Id, a11yAction::Focus, -1, {}});
  }
  HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // A new provider for the window starts with one reference held here, and QueryInterface adds
    // the caller's. Releasing ours leaves the caller as sole owner, or destroys the object if the
    // query failed.
    IRawElementProviderSimple* root = newUiaProvider(S, kA11yWindow);
    HRESULT hr = root->QueryInterface(__uuidof(IRawElementProviderFragmentRoot),
                                      reinterpret_cast<void**>(out));
    root->Release();
    return hr;
  }

  // IRawElementProviderFragmentRoot
  HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y,
                                                     IRawElementProviderFragment** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    a11ySnapshot t = S->tree();
    if (!t) return kUiaElementNotAvailable;
    // A zero from hitTest means that no node was hit, and the window's own fragment is given
    // instead of null.
    a11yId at = hitTest(*t, x, y);
    *out = fragment(at ? at : kA11yWindow);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    a11ySnapshot t = S->tree();
    if (!t) return kUiaElementNotAvailable;
    // Null is returned when no node has the focus, when the window itself has it, or when the
    // focused id is not in this snapshot.
    if (t->Focus && t->Focus != kA11yWindow && t->find(t->Focus)) *out = fragment(t->Focus);
    return S_OK;
  }

  // IInvokeProvider
  HRESULT STDMETHODCALLTYPE Invoke() override {
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    a11yRequest r;
    // Checked before the enabled flag, so a node with no default action answers
    // kUiaInvalidOperation even when it is disabled too.
    if (!defaultRequest(*t, *n, r)) return kUiaInvalidOperation;
    if (!(n->States & kA11yEnabled)) return kUiaElementNotEnabled;
    return request(std::move(r));
  }

  // IValueProvider
  HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR val) override {
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    // Role and read-only come first: a disabled read-only entry answers kUiaInvalidOperation, not
    // kUiaElementNotEnabled. The same conditions make up get_IsReadOnly, and the two must change
    // together.
    if (n->Role != a11yRole::Entry || (n->States & kA11yReadOnly)) return kUiaInvalidOperation;
    if (!(n->States & kA11yEnabled)) return kUiaElementNotEnabled;
    // A null string is taken as empty text.
    return request({Id, a11yAction::SetText, -1, narrow(val ? val : L"")});
  }
  // Reads the node through a11yTextOf, as the Text pattern's ranges do, so both patterns report
  // the same string.
  HRESULT STDMETHODCALLTYPE get_Value(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    *out = toBstr(a11yTextOf(*n));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* out) override {
    if (!out) return E_POINTER;
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    *out = n->Role != a11yRole::Entry || (n->States & kA11yReadOnly) || !(n->States & kA11yEnabled);
    return S_OK;
  }

  // IExpandCollapseProvider
  HRESULT STDMETHODCALLTYPE Expand() override { return expandOrCollapse(a11yAction::Expand); }
  HRESULT STDMETHODCALLTYPE Collapse() override { return expandOrCollapse(a11yAction::Collapse); }
  // Only two states are reported: a node without the expanded flag counts as collapsed, whatever
  // its role.
  HRESULT STDMETHODCALLTYPE get_ExpandCollapseState(int* out) override {
    if (!out) return E_POINTER;
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    *out = (n->States & kA11yExpanded) ? kUiaExpanded : kUiaCollapsed;
    return S_OK;
  }

  // ISelectionProvider (the drop-down, or its list)
  HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    std::vector<a11yId> chosen;
    // Options are found by scanning the whole snapshot, because the asking node may be the
    // drop-down or its list.
    for (const a11yNode& o : t->Nodes) {
      if (o.Role != a11yRole::ListItem || !(o.States & kA11ySelected)) continue;
      const a11yNode* list = t->find(o.Parent);
      // If option 12 lies in list 9 under drop-down 5, it counts as chosen for 9 through the
      // list's own id and for 5 through the list's parent.
      if (list && (list->Id == Id || list->Parent == Id)) chosen.push_back(o.Id);
    }
    return uiaProviderArray(S, chosen, out);
  }
  HRESULT STDMETHODCALLTYPE get_CanSelectMultiple(BOOL* out) override {
    if (!out) return E_POINTER;
    *out = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsSelectionRequired(BOOL* out) override {
    if (!out) return E_POINTER;
    *out = FALSE;  // nothing is chosen until the user chooses
    return S_OK;
  }

  // ISelectionItemProvider (an option)
  HRESULT STDMETHODCALLTYPE Select() override {
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    a11yRequest r;
    // Choosing an option takes the same route as Invoke: defaultRequest fills in the request, and
    // false means that there is none to post.
    if (!defaultRequest(*t, *n, r)) return kUiaInvalidOperation;
    return request(std::move(r));
  }
  HRESULT STDMETHODCALLTYPE AddToSelection() override { return Select(); }
  HRESULT STDMETHODCALLTYPE RemoveFromSelection() override { return kUiaInvalidOperation; }
  HRESULT STDMETHODCALLTYPE get_IsSelected(BOOL* out) override {
    if (!out) return E_POINTER;
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    *out = (n->States & kA11ySelected) != 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_SelectionContainer(IRawElementProviderSimple** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    const a11yNode* list = t->find(n->Parent);
    // Names the list's parent, the drop-down, as container, and the list itself only if it has no
    // parent. GetSelection accepts either level, so container and option agree.
    if (list) *out = newUiaProvider(S, list->Parent ? list->Parent : list->Id);
    return S_OK;
  }

 private:
  // Fetches the latest snapshot into the caller's t and finds this node in it; null means that
  // there is no tree or that the node has gone.
  const a11yNode* self(a11ySnapshot& t) const {
    t = S->tree();
    return t ? t->find(Id) : nullptr;
  }
  // Returns a fragment with one reference, which passes to the caller. The id is not looked up
  // here; if its node goes later, the fragment's own calls report that.
  IRawElementProviderFragment* fragment(a11yId id) const {
    IRawElementProviderSimple* p = newUiaProvider(S, id);
    IRawElementProviderFragment* f = nullptr;
    p->QueryInterface(__uuidof(IRawElementProviderFragment), reinterpret_cast<void**>(&f));
    p->Release();
    return f;
  }
  // S_OK says that post accepted the request; nothing here waits for the action or checks its
  // outcome.
  HRESULT request(a11yRequest r) const {
    return S->post(std::move(r)) ? S_OK : kUiaElementNotAvailable;
  }
  // The present state is not compared, so expanding an already open drop-down still posts a
  // request.
  HRESULT expandOrCollapse(a11yAction a) {
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    if (n->Role != a11yRole::ComboBox) return kUiaInvalidOperation;
    if (!(n->States & kA11yEnabled)) return kUiaElementNotEnabled;
    return request({Id, a, -1, {}});
  }
  a11yShared S;
  a11yId Id;
};

}  // namespace

// The caller owns the new object's first reference and must release it or pass it on. The cast
// selects one of the several interface bases.
IRawElementProviderSimple* newUiaProvider(const a11yShared& s, a11yId id) {
  return static_cast<IRawElementProviderSimple*>(new uiaProvider(s, id));
}

}  // namespace zel
