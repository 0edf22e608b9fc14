// UI Automation's Text pattern over the description entry and the log: what lets a reader walk
// them character by character, word by word and line by line. A range is two positions in the
// UTF-16 text of the node's value as it stands in the latest snapshot (UI Automation counts
// in UTF-16 units); positions beyond a text that has become shorter are clamped to its end.
// Lines end after each line break; a unit the text has no own notion of (format, page) is
// taken as the next larger one, as the pattern's documentation asks.
#include <algorithm>
#include <cwctype>

#include "gui/a11y/win/adapter_win32.h"
#include "gui/a11y/win/com_object_win32.h"
#include "gui/a11y/win/uia_patterns_win32.h"
#include "platform/wide_win32.h"

namespace zel {

namespace {

bool space(wchar_t c) { return std::iswspace(wint_t(c)) != 0; }

bool isBoundary(std::wstring_view t, int pos, int unit) {
  const int len = int(t.size());
  if (pos <= 0 || pos >= len) return true;
  switch (unit) {
    case kUnitCharacter:
      return true;
    case kUnitFormat:
    case kUnitWord:
      return space(t[size_t(pos - 1)]) && !space(t[size_t(pos)]);
    case kUnitLine:
    case kUnitParagraph:
      return t[size_t(pos - 1)] == L'\n';
    default:
      return false;  // page, document: only the ends
  }
}

}  // namespace

int textBoundary(std::wstring_view t, int pos, int unit, int dir) {
  const int len = int(t.size());
  pos = std::clamp(pos, 0, len);
  if (dir > 0) {
    for (int p = pos + 1; p <= len; ++p) {
      if (isBoundary(t, p, unit)) return p;
    }
    return len;
  }
  for (int p = dir < 0 ? pos - 1 : pos; p >= 0; --p) {
    if (isBoundary(t, p, unit)) return p;
  }
  return 0;
}

namespace {

// The UTF-16 position of code point `cp` of a UTF-8 text.
int utf16Position(const std::string& utf8, int cp) {
  if (cp <= 0) return 0;
  size_t i = 0;
  for (int n = 0; i < utf8.size() && n < cp; ++n) {
    ++i;
    while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
  }
  return int(widen(utf8.substr(0, i)).size());
}

class uiaTextRange final : public comObject<uiaTextRange, ITextRangeProvider> {
 public:
  uiaTextRange(a11yShared s, a11yId id, int start, int end)
      : S(std::move(s)), Id(id), Start(start), End(end) {}

  HRESULT STDMETHODCALLTYPE Clone(ITextRangeProvider** out) override {
    if (!out) return E_POINTER;
    *out = new uiaTextRange(S, Id, Start, End);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Compare(ITextRangeProvider* other, BOOL* out) override {
    if (!out || !other) return E_POINTER;
    auto* o = static_cast<uiaTextRange*>(other);  // ranges given back to us are ours
    *out = o->Id == Id && o->Start == Start && o->End == End;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CompareEndpoints(int endpoint, ITextRangeProvider* other,
                                             int otherEndpoint, int* out) override {
    if (!out || !other) return E_POINTER;
    auto* o = static_cast<uiaTextRange*>(other);
    *out = at(endpoint) - o->at(otherEndpoint);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(int unit) override {
    std::wstring t;
    if (!text(t)) return kUiaElementNotAvailable;
    clamp(t);
    int len = int(t.size());
    int from = Start;
    if (from == len && from > 0 && Start == End) from = textBoundary(t, from, unit, -1);
    Start = textBoundary(t, from, unit, 0);
    End = std::max(Start, textBoundary(t, Start, unit, +1));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FindAttribute(int, VARIANT, BOOL, ITextRangeProvider** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;  // the text has no attributes of its own
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FindText(BSTR needle, BOOL backward, BOOL ignoreCase,
                                     ITextRangeProvider** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::wstring t;
    if (!text(t)) return kUiaElementNotAvailable;
    clamp(t);
    std::wstring hay = t.substr(size_t(Start), size_t(End - Start));
    std::wstring n(needle ? needle : L"", needle ? SysStringLen(needle) : 0);
    if (n.empty()) return S_OK;
    if (ignoreCase) {
      for (auto& c : hay) c = wchar_t(std::towlower(wint_t(c)));
      for (auto& c : n) c = wchar_t(std::towlower(wint_t(c)));
    }
    size_t at = backward ? hay.rfind(n) : hay.find(n);
    if (at == std::wstring::npos) return S_OK;
    *out = new uiaTextRange(S, Id, Start + int(at), Start + int(at + n.size()));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAttributeValue(int, VARIANT* out) override {
    if (!out) return E_POINTER;
    VariantInit(out);
    // "Not supported" is a reserved object of UI Automation's own.
    IUnknown* notSupported = nullptr;
    if (S->Uia.ReservedNotSupported && SUCCEEDED(S->Uia.ReservedNotSupported(&notSupported))) {
      out->vt = VT_UNKNOWN;
      out->punkVal = notSupported;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY** out) override {
    if (!out) return E_POINTER;
    // The tree knows where the whole text is drawn, not each line: no rectangles (allowed
    // for text whose place is unknown); readers then take the element's rectangle.
    *out = SafeArrayCreateVector(VT_R8, 0, 0);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE GetEnclosingElement(IRawElementProviderSimple** out) override {
    if (!out) return E_POINTER;
    *out = newUiaProvider(S, Id);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetText(int maxLength, BSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::wstring t;
    if (!text(t)) return kUiaElementNotAvailable;
    clamp(t);
    int n = End - Start;
    if (maxLength >= 0) n = std::min(n, maxLength);
    *out = SysAllocStringLen(t.data() + Start, UINT(n));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Move(int unit, int count, int* out) override {
    if (!out) return E_POINTER;
    *out = 0;
    std::wstring t;
    if (!text(t)) return kUiaElementNotAvailable;
    clamp(t);
    const int len = int(t.size());
    const bool degenerate = Start == End;
    // A range that is not empty first becomes the unit it starts in.
    int pos = degenerate ? Start : textBoundary(t, Start, unit, 0);
    int moved = 0;
    while (moved < count) {
      int next = textBoundary(t, pos, unit, +1);
      // A non-empty range cannot start at the very end: there is no unit there.
      if (next == pos || (!degenerate && next >= len)) break;
      pos = next;
      ++moved;
    }
    while (moved > count && pos > 0) {
      pos = textBoundary(t, pos, unit, -1);
      --moved;
    }
    *out = moved;
    Start = pos;
    End = degenerate ? pos : std::max(pos, textBoundary(t, pos, unit, +1));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(int endpoint, int unit, int count,
                                               int* out) override {
    if (!out) return E_POINTER;
    *out = 0;
    std::wstring t;
    if (!text(t)) return kUiaElementNotAvailable;
    clamp(t);
    const int len = int(t.size());
    int pos = at(endpoint);
    int moved = 0;
    while (moved < count && pos < len) {
      pos = textBoundary(t, pos, unit, +1);
      ++moved;
    }
    while (moved > count && pos > 0) {
      pos = textBoundary(t, pos, unit, -1);
      --moved;
    }
    *out = moved;
    setEndpoint(endpoint, pos);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveEndpointByRange(int endpoint, ITextRangeProvider* other,
                                                int otherEndpoint) override {
    if (!other) return E_POINTER;
    setEndpoint(endpoint, static_cast<uiaTextRange*>(other)->at(otherEndpoint));
    return S_OK;
  }
  // The caret and selection are the user's: a reader reads, it does not move them.
  HRESULT STDMETHODCALLTYPE Select() override { return kUiaInvalidOperation; }
  HRESULT STDMETHODCALLTYPE AddToSelection() override { return kUiaInvalidOperation; }
  HRESULT STDMETHODCALLTYPE RemoveFromSelection() override { return kUiaInvalidOperation; }
  HRESULT STDMETHODCALLTYPE ScrollIntoView(BOOL) override {
    return S->post({Id, a11yAction::ScrollIntoView, -1, {}}) ? S_OK : kUiaElementNotAvailable;
  }
  HRESULT STDMETHODCALLTYPE GetChildren(SAFEARRAY** out) override {
    if (!out) return E_POINTER;
    *out = SafeArrayCreateVector(VT_UNKNOWN, 0, 0);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  int at(int endpoint) const { return endpoint == kEndpointStart ? Start : End; }

 private:
  bool text(std::wstring& out) const {
    a11ySnapshot t = S->tree();
    const a11yNode* n = t ? t->find(Id) : nullptr;
    if (!n) return false;
    out = widen(a11yTextOf(*n));
    return true;
  }
  void clamp(const std::wstring& t) {
    const int len = int(t.size());
    Start = std::clamp(Start, 0, len);
    End = std::clamp(End, Start, len);
  }
  void setEndpoint(int endpoint, int pos) {
    if (endpoint == kEndpointStart) {
      Start = pos;
      if (End < Start) End = Start;
    } else {
      End = pos;
      if (Start > End) Start = End;
    }
  }

  a11yShared S;
  a11yId Id;
  int Start, End;
};

class uiaText final : public comObject<uiaText, ITextProvider> {
 public:
  uiaText(a11yShared s, a11yId id) : S(std::move(s)), Id(id) {}

  HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    a11ySnapshot t = S->tree();
    const a11yNode* n = t ? t->find(Id) : nullptr;
    if (!n) return kUiaElementNotAvailable;
    // The selection, else the caret as an empty range; text without a caret (the log) starts
    // a reader at its beginning.
    int from = 0, to = 0;
    if (n->SelectionStart >= 0 && n->SelectionEnd > n->SelectionStart) {
      const std::string text = a11yTextOf(*n);
      from = utf16Position(text, n->SelectionStart);
      to = utf16Position(text, n->SelectionEnd);
    } else if (n->Caret >= 0) {
      from = to = utf16Position(a11yTextOf(*n), n->Caret);
    }
    return oneRange(new uiaTextRange(S, Id, from, to), out);
  }
  HRESULT STDMETHODCALLTYPE GetVisibleRanges(SAFEARRAY** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    ITextRangeProvider* all = nullptr;
    HRESULT hr = get_DocumentRange(&all);
    if (FAILED(hr)) return hr;
    return oneRange(all, out);
  }
  HRESULT STDMETHODCALLTYPE RangeFromChild(IRawElementProviderSimple*,
                                           ITextRangeProvider** out) override {
    if (out) *out = nullptr;
    return kUiaInvalidOperation;  // the text has no embedded elements
  }
  HRESULT STDMETHODCALLTYPE RangeFromPoint(uiaPoint, ITextRangeProvider** out) override {
    if (!out) return E_POINTER;
    // Without the places of the characters, the nearest known position is the beginning.
    *out = new uiaTextRange(S, Id, 0, 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DocumentRange(ITextRangeProvider** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    a11ySnapshot t = S->tree();
    const a11yNode* n = t ? t->find(Id) : nullptr;
    if (!n) return kUiaElementNotAvailable;
    *out = new uiaTextRange(S, Id, 0, int(widen(a11yTextOf(*n)).size()));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_SupportedTextSelection(int* out) override {
    if (!out) return E_POINTER;
    *out = 1;  // SupportedTextSelection_Single
    return S_OK;
  }

 private:
  static HRESULT oneRange(ITextRangeProvider* r, SAFEARRAY** out) {
    SAFEARRAY* a = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    if (!a) {
      r->Release();
      return E_OUTOFMEMORY;
    }
    LONG i = 0;
    SafeArrayPutElement(a, &i, static_cast<IUnknown*>(r));
    r->Release();
    *out = a;
    return S_OK;
  }

  a11yShared S;
  a11yId Id;
};

}  // namespace

IUnknown* newUiaTextProvider(const a11yShared& s, a11yId id) {
  return static_cast<ITextProvider*>(new uiaText(s, id));
}

}  // namespace zel
