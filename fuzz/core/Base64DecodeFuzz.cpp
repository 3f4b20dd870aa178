// Arbitrary text through the lenient Base64 decoder, and arbitrary bytes
// through the encoder and back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 1 << 20) return 0;
  std::vector<char> text(data, data + size);  // exactly the input: no NUL after it
  std::unique_ptr<plat::BYTE[]> decoded;
  plat::DWORD cbDecoded = 0;
  if (Base64DecodeEx(static_cast<int>(size), text.data(), decoded, cbDecoded) != 0) std::abort();
  if (cbDecoded > size / 4 * 3 + 2) std::abort();

  std::unique_ptr<char[]> encoded;
  plat::DWORD cchEncoded = 0;
  if (Base64EncodeEx(static_cast<plat::DWORD>(size), data, encoded, cchEncoded) != 0) std::abort();
  std::unique_ptr<plat::BYTE[]> back;
  plat::DWORD cbBack = 0;
  if (Base64DecodeEx(static_cast<int>(cchEncoded), encoded.get(), back, cbBack) != 0) std::abort();
  if (cbBack != size || std::memcmp(back.get(), data, size) != 0) std::abort();
  return 0;
}
