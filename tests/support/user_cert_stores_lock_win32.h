// The tests that add to the current user's certificate stores, or count what a store holds,
// run as separate processes side by side (ctest -j). Each holds this lock while it does, so
// that a count never sees another test's root come or go.
#pragma once

#include <windows.h>

namespace zel::test {

// A named mutex of the session (the Wine prefix's server). Mutexes belong to the thread that
// holds them and may be taken again by it (each wait needs its release), so a test holding the
// lock may make store entries that take it too. A holder that ends without releasing leaves
// it abandoned, which the next wait gets as its own.
class UserCertStoresLock {
 public:
  UserCertStoresLock() : mutex_(::CreateMutexW(nullptr, FALSE, L"Local\\zel-tests-user-cert-stores")) {
    if (!mutex_) return;
    const DWORD r = ::WaitForSingleObject(mutex_, 120000);  // a bound for a hang, not a timing
    held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
  }
  UserCertStoresLock(const UserCertStoresLock&) = delete;
  UserCertStoresLock& operator=(const UserCertStoresLock&) = delete;
  ~UserCertStoresLock() {
    if (held_) ::ReleaseMutex(mutex_);
    if (mutex_) ::CloseHandle(mutex_);
  }
  bool held() const { return held_; }

 private:
  HANDLE mutex_;
  bool held_ = false;
};

}  // namespace zel::test
