#include "platform/crypto/provider/OutBuffer.h"

#include <cstring>

#include "platform/ErrorCodes.h"
#include "platform/LastError.h"

namespace plat::crypto_provider {

BOOL Fail(Status status) {
  SetLastError(status);
  return FALSE_;
}

bool ReserveOut(std::size_t size, const void* pbOut, DWORD* pcbOut, BOOL* pAnswer) {
  DWORD room = *pcbOut;
  *pcbOut = static_cast<DWORD>(size);
  if (pbOut == nullptr) {
    *pAnswer = TRUE_;
    return false;
  }
  if (room < size) {
    *pAnswer = Fail(ERROR_MORE_DATA);
    return false;
  }
  return true;
}

BOOL CopyOut(std::span<const std::uint8_t> data, BYTE* pbOut, DWORD* pcbOut) {
  if (pcbOut == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (BOOL answer = FALSE_; !ReserveOut(data.size(), pbOut, pcbOut, &answer)) return answer;
  if (!data.empty()) std::memcpy(pbOut, data.data(), data.size());
  return TRUE_;
}

}  // namespace plat::crypto_provider
