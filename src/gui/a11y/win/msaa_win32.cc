// MSAA: an IAccessible per node of the window's tree. The window's client object (OBJID_CLIENT)
// is the root node; a child id is a node's id, so the ids in WinEvents (NotifyWinEvent) lead
// back to the node through accChild. Every call looks its node up in the latest snapshot; a
// node that has gone answers E_INVALIDARG, and an object of a window that has gone
// RPC_E_DISCONNECTED (the readers' word for an object whose server has let go).
#include <optional>
#include <vector>

#include "gui/a11y/win/adapter_win32.h"
#include "gui/a11y/win/com_object_win32.h"
#include "platform/wide_win32.h"

namespace zel {
namespace {

class msaaObject final : public comObject<msaaObject, IAccessible, IEnumVARIANT> {
 public:
  msaaObject(a11yShared s, a11yId id, ULONG cursor = 0) : S(std::move(s)), Id(id), Cursor(cursor) {}

  // IDispatch: MSAA clients call IAccessible's methods directly; no type information.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    if (!n) return E_POINTER;
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return RPC_E_DISCONNECTED;
    if (n->Parent == 0) {
      // Above the client area is the window itself, as the system's own object gives it.
      return CreateStdAccessibleObject(S->Window, OBJID_WINDOW, __uuidof(IDispatch),
                                       reinterpret_cast<void**>(out));
    }
    *out = newMsaaObject(S, n->Parent);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* out) override {
    if (!out) return E_POINTER;
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return RPC_E_DISCONNECTED;
    *out = long(n->Children.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    a11ySnapshot t;
    const a11yNode* n = node(child, t);
    if (!n) return t ? E_INVALIDARG : RPC_E_DISCONNECTED;
    // Every node is an object of its own, so a reader can walk to it from a WinEvent's id.
    *out = newMsaaObject(S, n->Id);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
    return text(child, out, [](const a11yNode& n) { return std::optional<std::string>(n.Name); });
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
    return text(child, out, [](const a11yNode& n) {
      const bool hasValue =
          n.Role == a11yRole::Entry || n.Role == a11yRole::Log || n.Role == a11yRole::ComboBox;
      return hasValue ? std::optional<std::string>(a11yTextOf(n)) : std::nullopt;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
    return text(child, out,
                [](const a11yNode& n) {
                  return n.Description.empty() ? std::nullopt
                                               : std::optional<std::string>(n.Description);
                });
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    a11ySnapshot t;
    const a11yNode* n = node(child, t);
    if (!n) return t ? E_INVALIDARG : RPC_E_DISCONNECTED;
    out->vt = VT_I4;
    out->lVal = msaaRole(*n);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    a11ySnapshot t;
    const a11yNode* n = node(child, t);
    if (!n) return t ? E_INVALIDARG : RPC_E_DISCONNECTED;
    out->vt = VT_I4;
    out->lVal = msaaState(*t, *n);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* out) override { return none(out); }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
    if (file) *file = nullptr;
    if (topic) *topic = 0;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* out) override {
    return none(out);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return RPC_E_DISCONNECTED;
    if (t->Focus == 0 || !within(*t, t->Focus, Id)) return S_FALSE;
    give(out, t->Focus);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return RPC_E_DISCONNECTED;
    // The drop-down and its list: the chosen option.
    const a11yNode* list = n->Role == a11yRole::List ? n : nullptr;
    for (a11yId c : n->Children) {
      const a11yNode* cn = t->find(c);
      if (!list && cn && cn->Role == a11yRole::List) list = cn;
    }
    if (!list) return S_FALSE;
    for (a11yId c : list->Children) {
      const a11yNode* o = t->find(c);
      if (o && (o->States & kA11ySelected)) {
        give(out, o->Id);
        return S_OK;
      }
    }
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT, BSTR* out) override {
    // The action's name would be read out; the window has no German word for it, and readers
    // say the role's own ("Schalter" for a button) without one.
    return none(out);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    a11ySnapshot t;
    const a11yNode* n = node(child, t);
    if (!n) return t ? E_INVALIDARG : RPC_E_DISCONNECTED;
    if (flags & SELFLAG_TAKEFOCUS) {
      if (!(n->States & kA11yFocusable)) return S_FALSE;
      S->post({n->Id, a11yAction::Focus, -1, {}});
    }
    if (flags & (SELFLAG_TAKESELECTION | SELFLAG_ADDSELECTION)) {
      a11yRequest r;
      if (n->Role != a11yRole::ListItem || !defaultRequest(*t, *n, r)) return S_FALSE;
      S->post(std::move(r));
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h,
                                        VARIANT child) override {
    if (!x || !y || !w || !h) return E_POINTER;
    a11ySnapshot t;
    const a11yNode* n = node(child, t);
    if (!n) return t ? E_INVALIDARG : RPC_E_DISCONNECTED;
    *x = long(n->Bounds.X);
    *y = long(n->Bounds.Y);
    *w = long(n->Bounds.W);
    *h = long(n->Bounds.H);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long dir, VARIANT start, VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    a11ySnapshot t;
    const a11yNode* n = node(start, t);
    if (!n) return t ? E_INVALIDARG : RPC_E_DISCONNECTED;
    a11yId to = 0;
    if (dir == NAVDIR_FIRSTCHILD || dir == NAVDIR_LASTCHILD) {
      if (!n->Children.empty())
        to = dir == NAVDIR_FIRSTCHILD ? n->Children.front() : n->Children.back();
    } else if (dir == NAVDIR_NEXT || dir == NAVDIR_PREVIOUS) {
      const a11yNode* p = t->find(n->Parent);
      if (p) {
        const auto& c = p->Children;
        for (size_t i = 0; i < c.size(); ++i) {
          if (c[i] != n->Id) continue;
          if (dir == NAVDIR_NEXT && i + 1 < c.size()) to = c[i + 1];
          if (dir == NAVDIR_PREVIOUS && i > 0) to = c[i - 1];
        }
      }
    } else {
      // Spatial directions (up, down, left, right) are left to the readers' own review.
      return E_NOTIMPL;
    }
    if (!to) return S_FALSE;
    give(out, to);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return RPC_E_DISCONNECTED;
    a11yId at = hitTest(*t, x, y);
    if (!at || !within(*t, at, Id)) return S_FALSE;
    give(out, at);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    a11ySnapshot t;
    const a11yNode* n = node(child, t);
    if (!n) return t ? E_INVALIDARG : RPC_E_DISCONNECTED;
    a11yRequest r;
    if (!defaultRequest(*t, *n, r)) return DISP_E_MEMBERNOTFOUND;
    const a11yNode* target = t->find(r.Node);
    if (!target || !(target->States & kA11yEnabled)) return E_FAIL;
    return S->post(std::move(r)) ? S_OK : RPC_E_DISCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    a11ySnapshot t;
    const a11yNode* n = node(child, t);
    if (!n) return t ? E_INVALIDARG : RPC_E_DISCONNECTED;
    if (n->Role != a11yRole::Entry || (n->States & kA11yReadOnly)) return E_NOTIMPL;
    if (!(n->States & kA11yEnabled)) return E_FAIL;
    std::wstring w(value ? value : L"", value ? SysStringLen(value) : 0);
    S->post({n->Id, a11yAction::SetText, -1, narrow(w)});
    return S_OK;
  }

  // IEnumVARIANT over this node's children, each as an object.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return RPC_E_DISCONNECTED;
    ULONG got = 0;
    while (got < count && Cursor < n->Children.size()) {
      VariantInit(&out[got]);
      give(&out[got], n->Children[Cursor], /*object=*/true);
      ++got;
      ++Cursor;
    }
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return RPC_E_DISCONNECTED;
    Cursor += count;
    return Cursor <= n->Children.size() ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    Cursor = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override {
    if (!out) return E_POINTER;
    *out = new msaaObject(S, Id, Cursor);
    return S_OK;
  }

 private:
  // The node a child id names: CHILDID_SELF this object's, any other id the node of that id.
  const a11yNode* node(const VARIANT& child, a11ySnapshot& t) const {
    t = S->tree();
    if (!t || child.vt != VT_I4) return nullptr;
    if (child.lVal == CHILDID_SELF) return t->find(Id);
    if (child.lVal < 0) return nullptr;
    return t->find(a11yId(child.lVal));
  }
  const a11yNode* self(a11ySnapshot& t) const {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = CHILDID_SELF;
    return node(v, t);
  }
  // Whether node `id` is `top` or below it.
  static bool within(const a11yTree& t, a11yId id, a11yId top) {
    for (const a11yNode* n = t.find(id); n; n = t.find(n->Parent)) {
      if (n->Id == top) return true;
    }
    return false;
  }
  // A node as an answer: this object itself as CHILDID_SELF, others as their own object.
  void give(VARIANT* out, a11yId id, bool object = false) const {
    if (id == Id && !object) {
      out->vt = VT_I4;
      out->lVal = CHILDID_SELF;
      return;
    }
    out->vt = VT_DISPATCH;
    out->pdispVal = newMsaaObject(S, id);
  }
  template <typename Pick>
  HRESULT text(const VARIANT& child, BSTR* out, Pick pick) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    a11ySnapshot t;
    const a11yNode* n = node(child, t);
    if (!n) return t ? E_INVALIDARG : RPC_E_DISCONNECTED;
    std::optional<std::string> s = pick(*n);
    if (!s) return S_FALSE;
    *out = toBstr(*s);
    return S_OK;
  }
  static HRESULT none(BSTR* out) {
    if (out) *out = nullptr;
    return S_FALSE;
  }

  a11yShared S;
  a11yId Id;
  ULONG Cursor;
};

}  // namespace

IAccessible* newMsaaObject(const a11yShared& s, a11yId id) { return new msaaObject(s, id); }

}  // namespace zel
