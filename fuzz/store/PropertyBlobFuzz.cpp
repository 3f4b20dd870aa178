// Arbitrary property blobs through the walk that finds the certificate: a
// certificate it returns must be the data of an entry with id 32 inside the
// blob, with that entry's length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/Base64.h"
#include "store/PropertyBlob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  std::unique_ptr<char[]> text;
  plat::DWORD length = 0;
  if (Base64EncodeEx(static_cast<plat::DWORD>(size), data, text, length) != 0) std::abort();
  RegisteredCertificateInfo info;
  info.pwszContent.reset(new char16_t[length + 1]());
  for (plat::DWORD i = 0; i < length; ++i) info.pwszContent[i] = static_cast<char16_t>(text[i]);
  std::unique_ptr<plat::BYTE[]> cert;
  plat::DWORD cb = 0;
  if (GetCertFromCertificateBlobProperties(cert, info, cb) != 0) return 0;
  for (std::size_t pos = 12; pos + cb <= size; ++pos) {
    auto le32 = [&](std::size_t at) {
      return data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (static_cast<std::uint32_t>(data[at + 3]) << 24);
    };
    if (le32(pos - 12) == 32 && le32(pos - 4) == cb && (cb == 0 || std::memcmp(data + pos, cert.get(), cb) == 0)) {
      return 0;
    }
  }
  std::abort();
}
