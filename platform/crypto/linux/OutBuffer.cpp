/*
 * Hands results back under the platform's size-query convention: CopyOut lets ReserveOut report
 * the needed size and judge the room, then copies the data or records the error through Fail.
 */
#include "platform/crypto/linux/OutBuffer.h"

#include <cstring>

#include "platform/ErrorCodes.h"
#include "platform/LastError.h"

namespace plat::crypto_linux {

BOOL Fail(Status status) {
  SetLastError(status);
  return FALSE_;
}

OutRoom ReserveOut(std::size_t size, const void* pbOut, DWORD* pcbOut) {
  // The capacity must be read before the needed size replaces it: 16 bytes against room for 10
  // leave 16 in *pcbOut and give TooSmall.
  DWORD room = *pcbOut;
  *pcbOut = static_cast<DWORD>(size);
  if (pbOut == nullptr) return OutRoom::SizeOnly;
  return room < size ? OutRoom::TooSmall : OutRoom::Enough;
}

BOOL CopyOut(std::span<const std::uint8_t> data, BYTE* pbOut, DWORD* pcbOut) {
  if (pcbOut == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  switch (ReserveOut(data.size(), pbOut, pcbOut)) {
    case OutRoom::SizeOnly:
      return TRUE_;
    case OutRoom::TooSmall:
      return Fail(ERROR_MORE_DATA);
    case OutRoom::Enough:
      break;
  }
  if (!data.empty()) std::memcpy(pbOut, data.data(), data.size());
  return TRUE_;
}

}  // namespace plat::crypto_linux
