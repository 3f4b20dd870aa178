#pragma once
// The one door of every entry point: the handles advapi32 passes are checked
// against our tables (a context of ours, and a key or hash of that context),
// nothing thrown inside gets past, and a failure is FALSE with the reason in
// the thread's last error, as the interface documents.
#include <windows.h>

#include <new>

#include "platform/CryptTypes.h"

namespace plat::csp {

// 0 when hProv is a live context of this provider; NTE_BAD_UID otherwise.
::DWORD CheckContext(HCRYPTPROV hProv);
// ... and hKey (hHash) a live key (hash) of that context: NTE_BAD_KEY (NTE_BAD_HASH).
::DWORD CheckKey(HCRYPTPROV hProv, HCRYPTKEY hKey);
::DWORD CheckHash(HCRYPTPROV hProv, HCRYPTHASH hHash);

template <class Operation>
BOOL Guarded(::DWORD check, Operation&& operation) noexcept {
  if (check != 0) {
    ::SetLastError(check);
    return FALSE;
  }
  try {
    return operation() ? TRUE : FALSE;
  } catch (const std::bad_alloc&) {
    ::SetLastError(static_cast<::DWORD>(NTE_NO_MEMORY));
  } catch (...) {
    ::SetLastError(static_cast<::DWORD>(NTE_FAIL));
  }
  return FALSE;
}

// An entry point of the interface that this provider has no operation for.
inline BOOL NotImplemented() noexcept {
  ::SetLastError(static_cast<::DWORD>(E_NOTIMPL));
  return FALSE;
}

}  // namespace plat::csp
