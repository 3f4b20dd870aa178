#pragma once
// The platform's output convention for the provider operations: a null
// buffer asks for the size, too small a buffer fails with ERROR_MORE_DATA,
// and in both cases the length argument comes back holding the size needed.
// Failures set the thread's last error and return FALSE.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Types.h"

namespace plat::crypto_provider {

// 0 for success, otherwise the last-error value to report (an NTE_*,
// CRYPT_E_*, E_* or ERROR_* value).
using Status = DWORD;
inline constexpr Status kOk = 0;

BOOL Fail(Status status);

// Writes size into *pcbOut (which must not be null); true when the buffer has
// room for the result. Otherwise the operation is over and *pAnswer is what it
// returns: TRUE for a size query, FALSE with ERROR_MORE_DATA for a short buffer.
bool ReserveOut(std::size_t size, const void* pbOut, DWORD* pcbOut, BOOL* pAnswer);

// The whole convention for a finished result: size query, ERROR_MORE_DATA,
// or the copy. A null pcbOut fails with ERROR_INVALID_PARAMETER.
BOOL CopyOut(std::span<const std::uint8_t> data, BYTE* pbOut, DWORD* pcbOut);

}  // namespace plat::crypto_provider
