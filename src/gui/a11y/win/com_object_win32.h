// IUnknown for the adapter's COM objects: `class thing final : public comObject<thing, IA, IB>`
// gets QueryInterface over IA and IB (IUnknown answered with IA, IDispatch with the first of
// them that is a dispatch interface), and an atomic reference count that starts at one, the
// reference of whoever made the object, and deletes it at zero. UI Automation and MSAA call
// from threads of their own, hence the atomic count.
//
// A class that offers an interface only in some cases says so with
// `bool offers(REFIID riid) const` (true: answer as listed).
#pragma once

#include <windows.h>

#include <atomic>
#include <type_traits>

namespace zel {

template <class Self, class First, class... Rest>
class comObject : public First, public Rest... {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if constexpr (requires(const Self& s, REFIID r) { s.offers(r); }) {
      if (!static_cast<const Self*>(this)->offers(riid)) return E_NOINTERFACE;
    }
    if (riid == __uuidof(IUnknown)) {
      *out = static_cast<First*>(this);
    } else if (!(find<First>(riid, out) || ... || find<Rest>(riid, out)) &&
               !(riid == __uuidof(IDispatch) && (dispatch<First>(out) || ... || dispatch<Rest>(out)))) {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++Refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --Refs;
    if (n == 0) delete static_cast<Self*>(this);
    return n;
  }

 protected:
  comObject() = default;
  comObject(const comObject&) = delete;
  comObject& operator=(const comObject&) = delete;
  ~comObject() = default;

 private:
  template <class I>
  bool find(REFIID riid, void** out) {
    if (riid != __uuidof(I)) return false;
    *out = static_cast<I*>(this);
    return true;
  }
  template <class I>
  bool dispatch(void** out) {
    if constexpr (std::is_base_of_v<IDispatch, I>) {
      *out = static_cast<I*>(this);
      return true;
    }
    return false;
  }

  std::atomic<ULONG> Refs{1};
};

}  // namespace zel
