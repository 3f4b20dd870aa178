#include "platform/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>

#include "platform/ErrorCodes.h"

namespace plat {

// A version 4 GUID from the kernel's random source, as CoCreateGuid makes them.
HRESULT CoCreateGuid(Guid* pGuid) {
  if (pGuid == nullptr) return E_INVALIDARG;
  std::uint8_t b[16];
  std::size_t got = 0;
  while (got < sizeof(b)) {
    ssize_t n = ::getrandom(b + got, sizeof(b) - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return E_FAIL;
    }
    got += static_cast<std::size_t>(n);
  }
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  pGuid->Data1 = static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
                 static_cast<std::uint32_t>(b[2]) << 8 | b[3];
  pGuid->Data2 = static_cast<std::uint16_t>(b[4] << 8 | b[5]);
  pGuid->Data3 = static_cast<std::uint16_t>(b[6] << 8 | b[7]);
  for (int i = 0; i < 8; ++i) pGuid->Data4[i] = b[8 + i];
  return S_OK;
}

int StringFromGUID2(const Guid& guid, char16_t* pszBuffer, int cchMax) {
  constexpr int kChars = 39;  // 38 and the NUL
  if (pszBuffer == nullptr || cchMax < kChars) return 0;
  char text[kChars + 1];
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  for (int i = 0; i < kChars; ++i) pszBuffer[i] = static_cast<char16_t>(text[i]);
  return kChars;
}

}  // namespace plat
