// UI Automation's table patterns over the result grid: Grid and Table on the grid, GridItem,
// TableItem and ScrollItem on its row headers and cells. A pattern object of its own, handed out
// by the fragment's GetPatternProvider; like the fragment it holds only the node's id and
// looks the node up in the latest snapshot on every call.
#include <vector>

#include "gui/a11y/win/adapter_win32.h"
#include "gui/a11y/win/com_object_win32.h"
#include "gui/a11y/win/uia_patterns_win32.h"

namespace zel {

// Answers table questions by searching a flat list of nodes and checking ancestry through parent
// ids. Cells and row headers count as items only with a Row of 0 or more, which keeps the header
// row out of the data. One class serves both the grid and its items, so the node behind the id
// decides which answers are meaningful. Lookups take a fresh snapshot and report an element that
// is not available when the node cannot be found; header queries then filter the nodes and pack
// providers into a SAFEARRAY.
bool isTableItem(const a11yNode& n) {
  return (n.Role == a11yRole::Cell || n.Role == a11yRole::RowHeader) && n.Row >= 0;
}

// Keeps the order of ids; an empty list gives an empty array, not null. On success the caller owns
// the array, and on failure out is left untouched.
HRESULT uiaProviderArray(const a11yShared& s, const std::vector<a11yId>& ids, SAFEARRAY** out) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_UNKNOWN, 0, ULONG(ids.size()));
  if (!a) return E_OUTOFMEMORY;
  for (LONG i = 0; i < LONG(ids.size()); ++i) {
    IRawElementProviderSimple* p = newUiaProvider(s, ids[size_t(i)]);
    SafeArrayPutElement(a, &i, static_cast<IUnknown*>(p));  // takes its own reference
    // The array holds its own reference, so the one from newUiaProvider is given back here.
    p->Release();
  }
  *out = a;
  return S_OK;
}

namespace {

class uiaTablePattern final
    : public comObject<uiaTablePattern, IGridProvider, IGridItemProvider, ITableProvider,
                       ITableItemProvider, IScrollItemProvider> {
 public:
  uiaTablePattern(a11yShared s, a11yId id) : S(std::move(s)), Id(id) {}

  // IGridProvider (the result grid: data rows only; the header row is its column headers)
  HRESULT STDMETHODCALLTYPE GetItem(int row, int column, IRawElementProviderSimple** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    for (const a11yNode& c : t->Nodes) {
      // Coordinates alone are not unique in the snapshot; inside ties the match to this grid.
      // Coordinates out of range match nothing and end in E_INVALIDARG.
      if (isTableItem(c) && c.Row == row && c.Column == column && inside(*t, c, Id)) {
        *out = newUiaProvider(S, c.Id);
        return S_OK;
      }
    }
    return E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_RowCount(int* out) override {
    return number(out, &a11yNode::RowCount);
  }
  HRESULT STDMETHODCALLTYPE get_ColumnCount(int* out) override {
    return number(out, &a11yNode::ColumnCount);
  }

  // IGridItemProvider
  HRESULT STDMETHODCALLTYPE get_Row(int* out) override { return number(out, &a11yNode::Row); }
  HRESULT STDMETHODCALLTYPE get_Column(int* out) override { return number(out, &a11yNode::Column); }
  HRESULT STDMETHODCALLTYPE get_RowSpan(int* out) override { return one(out); }
  HRESULT STDMETHODCALLTYPE get_ColumnSpan(int* out) override { return one(out); }
  HRESULT STDMETHODCALLTYPE get_ContainingGrid(IRawElementProviderSimple** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    // The nearest table above wins; without one the answer is S_OK with a null pointer.
    for (const a11yNode* p = t->find(n->Parent); p; p = t->find(p->Parent)) {
      if (p->Role == a11yRole::Table) {
        *out = newUiaProvider(S, p->Id);
        break;
      }
    }
    return S_OK;
  }

  // ITableProvider
  HRESULT STDMETHODCALLTYPE GetRowHeaders(SAFEARRAY** out) override {
    return headers(
        out,
        [](const a11yNode& h, const a11yNode&) {
          return h.Role == a11yRole::RowHeader && h.Row >= 0;
        },
        /*fromTable=*/true);
  }
  HRESULT STDMETHODCALLTYPE GetColumnHeaders(SAFEARRAY** out) override {
    return headers(
        out, [](const a11yNode& h, const a11yNode&) { return h.Role == a11yRole::ColumnHeader; },
        /*fromTable=*/true);
  }
  HRESULT STDMETHODCALLTYPE get_RowOrColumnMajor(int* out) override {
    if (!out) return E_POINTER;
    *out = kUiaRowMajor;
    return S_OK;
  }

  // ITableItemProvider
  HRESULT STDMETHODCALLTYPE GetRowHeaderItems(SAFEARRAY** out) override {
    return headers(
        out,
        [](const a11yNode& h, const a11yNode& me) {
          // A cell in row 3 gets the row header of row 3; that header itself gets an empty array,
          // since it is not its own header.
          return h.Role == a11yRole::RowHeader && h.Row == me.Row && h.Id != me.Id;
        },
        false);
  }
  HRESULT STDMETHODCALLTYPE GetColumnHeaderItems(SAFEARRAY** out) override {
    return headers(
        out,
        [](const a11yNode& h, const a11yNode& me) {
          return h.Role == a11yRole::ColumnHeader && h.Column == me.Column;
        },
        false);
  }

  // IScrollItemProvider
  HRESULT STDMETHODCALLTYPE ScrollIntoView() override {
    a11ySnapshot t;
    if (!self(t)) return kUiaElementNotAvailable;
    // S_OK says only that the request was accepted.
    return S->post({Id, a11yAction::ScrollIntoView, -1, {}}) ? S_OK : kUiaElementNotAvailable;
  }

 private:
  // The node belongs to the snapshot, so the caller's t has to stay alive as long as the pointer
  // is used.
  const a11yNode* self(a11ySnapshot& t) const {
    t = S->tree();
    return t ? t->find(Id) : nullptr;
  }
  HRESULT number(int* out, int a11yNode::*field) {
    if (!out) return E_POINTER;
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    *out = n->*field;
    return S_OK;
  }
  HRESULT one(int* out) {
    if (!out) return E_POINTER;
    *out = 1;
    return S_OK;
  }
  // Starts at the parent, so a node is not inside itself.
  static bool inside(const a11yTree& t, const a11yNode& n, a11yId top) {
    for (const a11yNode* p = t.find(n.Parent); p; p = t.find(p->Parent)) {
      if (p->Id == top) return true;
    }
    return false;
  }
  // The header nodes of this node's table (or of this table) that `pick` takes.
  template <typename Pick>
  HRESULT headers(SAFEARRAY** out, Pick pick, bool fromTable) {
    if (!out) return E_POINTER;
    *out = nullptr;
    a11ySnapshot t;
    const a11yNode* n = self(t);
    if (!n) return kUiaElementNotAvailable;
    // 0 stands for no table yet. With fromTable the id is set at once and the walk below is
    // skipped; an item climbs to its nearest table. If none is found, the result is an empty
    // array.
    a11yId table = fromTable ? Id : 0;
    for (const a11yNode* p = t->find(n->Parent); p && !table; p = t->find(p->Parent)) {
      if (p->Role == a11yRole::Table) table = p->Id;
    }
    std::vector<a11yId> ids;
    for (const a11yNode& h : t->Nodes) {
      if (pick(h, *n) && table && inside(*t, h, table)) ids.push_back(h.Id);
    }
    return uiaProviderArray(S, ids, out);
  }
  a11yShared S;
  a11yId Id;
};

}  // namespace

IUnknown* newUiaTablePattern(const a11yShared& s, a11yId id) {
  // The class has several IUnknown bases, one per interface, so the cast through IGridProvider
  // picks one; a direct conversion would be ambiguous.
  return static_cast<IGridProvider*>(new uiaTablePattern(s, id));
}

}  // namespace zel
