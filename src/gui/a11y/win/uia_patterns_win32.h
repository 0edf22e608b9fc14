// The UI Automation control pattern interfaces the provider implements, as UIAutomationCore.idl
// declares them (ids and method order). This toolchain's uiautomationcore.h declares only the
// element interfaces; these are the platform's own, copied in their documented layout.
#pragma once

#include <windows.h>

#include <uiautomationcore.h>

namespace zel {

// Fixes the binary contract between UI Automation and the provider's pattern objects: a call goes
// through a vtable slot, so the order of the virtual methods and the size of their parameters
// decide what runs. Each interface begins with IUnknown's three slots and adds its own in the
// platform's order; moving a method shifts slots without a compile error. States and units cross
// as plain ints, so the enum numbers are fixed too: kUiaLeafNode is 3 because 2 is the platform's
// partially expanded state. The declarations after the namespace bind each interface to its id for
// __uuidof and must agree with the id strings here.
enum uiaExpandCollapseState { kUiaCollapsed = 0, kUiaExpanded = 1, kUiaLeafNode = 3 };
// Only the row-major value is declared; get_RowOrColumnMajor of the table pattern answers it for
// every table.
enum uiaRowOrColumnMajor { kUiaRowMajor = 0 };

// Invoke sits in the fourth slot, right after QueryInterface, AddRef and Release.
MIDL_INTERFACE("54fcb24b-e18e-47a2-b4d3-eccbe77599a2")
IInvokeProvider : public IUnknown { virtual HRESULT STDMETHODCALLTYPE Invoke() = 0; };

// SetValue takes a plain wide string that stays the caller's, while get_Value hands out a BSTR
// that the caller frees, so an implementation has to allocate a new one per call.
MIDL_INTERFACE("c7935180-6fb3-4201-b174-7df73adbf64a")
IValueProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR val) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR * out) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL * out) = 0;
};

// The state goes out as an int holding a uiaExpandCollapseState; an int has the same 32-bit size
// as the platform's enum, so the slot's signature still matches.
MIDL_INTERFACE("d847d3a5-cab0-4a98-8c32-ecb45c59ad24")
IExpandCollapseProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Expand() = 0;
  virtual HRESULT STDMETHODCALLTYPE Collapse() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ExpandCollapseState(int* out) = 0;
};

// GetSelection hands over a SAFEARRAY that the caller destroys, with the selected elements as
// IUnknown pointers. The flags are BOOL, four bytes wide; a C++ bool would write only one of them.
MIDL_INTERFACE("fb8b03af-3bdf-48d4-bd36-1a65793be168")
ISelectionProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY * *out) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanSelectMultiple(BOOL * out) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsSelectionRequired(BOOL * out) = 0;
};

// Belongs to the single item, where ISelectionProvider belongs to its container;
// get_SelectionContainer leads from the one to the other, with a reference the caller releases.
MIDL_INTERFACE("2acad808-b2d4-452d-a407-91ff1ad167b2")
ISelectionItemProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Select() = 0;
  virtual HRESULT STDMETHODCALLTYPE AddToSelection() = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFromSelection() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsSelected(BOOL * out) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectionContainer(IRawElementProviderSimple * *out) = 0;
};

// Rows and columns count from 0, so with a RowCount of 5 the last valid row is 4.
MIDL_INTERFACE("b17d6187-0907-464b-a168-0ef17a1572b1")
IGridProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetItem(int row, int column,
                                            IRawElementProviderSimple** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RowCount(int* out) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ColumnCount(int* out) = 0;
};

// The counterpart of IGridProvider on a cell: Row and Column are the coordinates with which
// GetItem on the containing grid finds this same element. A span of 1 means that the cell covers
// just its own row or column.
MIDL_INTERFACE("d02541f1-fb81-4d64-ae32-f520f8a6dbd1")
IGridItemProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Row(int* out) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Column(int* out) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RowSpan(int* out) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ColumnSpan(int* out) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ContainingGrid(IRawElementProviderSimple * *out) = 0;
};

// Stands beside IGridProvider on the same element and adds only the headers; it does not inherit
// from it, so an object has to list both interfaces to answer for both.
MIDL_INTERFACE("9c860395-97b3-490a-b52a-858cc22af166")
ITableProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetRowHeaders(SAFEARRAY * *out) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetColumnHeaders(SAFEARRAY * *out) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RowOrColumnMajor(int* out) = 0;
};

// The headers of one cell, where ITableProvider gives those of the whole table; both hand over a
// SAFEARRAY that the caller destroys.
MIDL_INTERFACE("b9734fa6-771f-4d78-9c90-2517999349cd")
ITableItemProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetRowHeaderItems(SAFEARRAY * *out) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetColumnHeaderItems(SAFEARRAY * *out) = 0;
};

// Takes no alignment argument, unlike ITextRangeProvider::ScrollIntoView.
MIDL_INTERFACE("2360c714-4bf1-4b26-ba65-9b21316127eb")
IScrollItemProvider : public IUnknown { virtual HRESULT STDMETHODCALLTYPE ScrollIntoView() = 0; };

// Text: TextUnit, TextPatternRangeEndpoint and UiaPoint of UIAutomationCore.idl.
enum uiaTextUnit {
  // The units run from small to large and take their numbers by counting up from here, so a unit
  // inserted in between would renumber all that follow.
  kUnitCharacter = 0,
  kUnitFormat,
  kUnitWord,
  kUnitLine,
  kUnitParagraph,
  kUnitPage,
  kUnitDocument
};
// Passed as the int endpoint arguments of ITextRangeProvider, where the range's own endpoint and
// the target's are chosen separately.
enum uiaEndpoint { kEndpointStart = 0, kEndpointEnd = 1 };
// Crosses the COM boundary by value in RangeFromPoint, so its layout is part of the signature: two
// doubles, x first, 16 bytes in all.
struct uiaPoint {
  double x, y;
};

// A range is a mutable object: ExpandToEnclosingUnit and the Move methods change it in place, and
// Clone gives a client a copy to keep. Counts are signed, negative meaning backward, and the int
// handed back is the number of units really moved, which falls short at the ends of the text.
// CompareEndpoints answers by sign: negative, zero or positive as this endpoint lies before, at or
// after the target's. GetText takes -1 for no limit.
MIDL_INTERFACE("5347ad7b-c355-46f8-aff5-909033582f63")
ITextRangeProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Clone(ITextRangeProvider * *out) = 0;
  virtual HRESULT STDMETHODCALLTYPE Compare(ITextRangeProvider * range, BOOL * out) = 0;
  virtual HRESULT STDMETHODCALLTYPE CompareEndpoints(int endpoint, ITextRangeProvider* target,
                                                     int targetEndpoint, int* out) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(int unit) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAttribute(int attribute, VARIANT val, BOOL backward,
                                                  ITextRangeProvider** out) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindText(BSTR text, BOOL backward, BOOL ignoreCase,
                                             ITextRangeProvider * *out) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAttributeValue(int attribute, VARIANT* out) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY * *out) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetEnclosingElement(IRawElementProviderSimple * *out) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetText(int maxLength, BSTR* out) = 0;
  virtual HRESULT STDMETHODCALLTYPE Move(int unit, int count, int* out) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(int endpoint, int unit, int count,
                                                       int* out) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveEndpointByRange(int endpoint, ITextRangeProvider* target,
                                                        int targetEndpoint) = 0;
  virtual HRESULT STDMETHODCALLTYPE Select() = 0;
  virtual HRESULT STDMETHODCALLTYPE AddToSelection() = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFromSelection() = 0;
  virtual HRESULT STDMETHODCALLTYPE ScrollIntoView(BOOL alignToTop) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetChildren(SAFEARRAY * *out) = 0;
};

// The entry point to text: the ranges it hands out do the further work. GetSelection and
// GetVisibleRanges give arrays of ranges, since either may be in several pieces.
MIDL_INTERFACE("3589c92c-63f3-4367-99bb-ada653b77cf2")
ITextProvider : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY * *out) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVisibleRanges(SAFEARRAY * *out) = 0;
  virtual HRESULT STDMETHODCALLTYPE RangeFromChild(IRawElementProviderSimple * child,
                                                   ITextRangeProvider * *out) = 0;
  virtual HRESULT STDMETHODCALLTYPE RangeFromPoint(uiaPoint point, ITextRangeProvider * *out) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentRange(ITextRangeProvider * *out) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SupportedTextSelection(int* out) = 0;
};

}  // namespace zel

// MinGW's __uuidof takes its answer from these declarations, not from the string in
// MIDL_INTERFACE. They specialize a global template, so they stand outside the namespace with
// qualified names. The id is split as 8-4-4 hex digits and then eight bytes:
// 5347ad7b-c355-46f8-aff5-909033582f63 becomes 0x5347ad7b, 0xc355, 0x46f8, 0xaf, 0xf5 and so on. A
// new interface needs its own entry.
__CRT_UUID_DECL(zel::ITextRangeProvider, 0x5347ad7b, 0xc355, 0x46f8, 0xaf, 0xf5, 0x90, 0x90, 0x33,
                0x58, 0x2f, 0x63)
__CRT_UUID_DECL(zel::ITextProvider, 0x3589c92c, 0x63f3, 0x4367, 0x99, 0xbb, 0xad, 0xa6, 0x53, 0xb7,
                0x7c, 0xf2)
__CRT_UUID_DECL(zel::IInvokeProvider, 0x54fcb24b, 0xe18e, 0x47a2, 0xb4, 0xd3, 0xec, 0xcb, 0xe7,
                0x75, 0x99, 0xa2)
__CRT_UUID_DECL(zel::IValueProvider, 0xc7935180, 0x6fb3, 0x4201, 0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb,
                0xf6, 0x4a)
__CRT_UUID_DECL(zel::IExpandCollapseProvider, 0xd847d3a5, 0xcab0, 0x4a98, 0x8c, 0x32, 0xec, 0xb4,
                0x5c, 0x59, 0xad, 0x24)
__CRT_UUID_DECL(zel::ISelectionProvider, 0xfb8b03af, 0x3bdf, 0x48d4, 0xbd, 0x36, 0x1a, 0x65, 0x79,
                0x3b, 0xe1, 0x68)
__CRT_UUID_DECL(zel::ISelectionItemProvider, 0x2acad808, 0xb2d4, 0x452d, 0xa4, 0x07, 0x91, 0xff,
                0x1a, 0xd1, 0x67, 0xb2)
__CRT_UUID_DECL(zel::IGridProvider, 0xb17d6187, 0x0907, 0x464b, 0xa1, 0x68, 0x0e, 0xf1, 0x7a, 0x15,
                0x72, 0xb1)
__CRT_UUID_DECL(zel::IGridItemProvider, 0xd02541f1, 0xfb81, 0x4d64, 0xae, 0x32, 0xf5, 0x20, 0xf8,
                0xa6, 0xdb, 0xd1)
__CRT_UUID_DECL(zel::ITableProvider, 0x9c860395, 0x97b3, 0x490a, 0xb5, 0x2a, 0x85, 0x8c, 0xc2, 0x2a,
                0xf1, 0x66)
__CRT_UUID_DECL(zel::ITableItemProvider, 0xb9734fa6, 0x771f, 0x4d78, 0x9c, 0x90, 0x25, 0x17, 0x99,
                0x93, 0x49, 0xcd)
__CRT_UUID_DECL(zel::IScrollItemProvider, 0x2360c714, 0x4bf1, 0x4b26, 0xba, 0x65, 0x9b, 0x21, 0x31,
                0x61, 0x27, 0xeb)
