// Arbitrary bytes as a decrypted RSAPrivateKey, turned into a
// PRIVATEKEYBLOB. The first two input bytes pick the key length. A blob
// that comes out has the size of that length and the fixed header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "install/PrivateKeyImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 1 << 16) return 0;
  const plat::LONG bits = static_cast<std::int16_t>(data[0] | data[1] << 8);
  // A copy of exactly the key's size, so that any read past it is caught.
  const std::vector<std::uint8_t> key(data + 2, data + size);
  SecretBytes blob;
  const ZUVO_RESULT hr = getMicrosoftSoftPkcs1PrivateKeyBlob_RSA(key, bits, blob);
  if (hr != ZUVO_OK) {
    if (blob.size() != 0) std::abort();
    return 0;
  }
  if (bits <= 0 || blob.size() != 20 + 9 * static_cast<std::uint32_t>(bits) / 16) std::abort();
  const std::uint8_t header[] = {0x07, 0x02, 0x00, 0x00, 0x00, 0xA4, 0x00, 0x00, 'R', 'S', 'A', '2'};
  for (std::size_t i = 0; i < sizeof header; ++i) {
    if (blob.data()[i] != header[i]) std::abort();
  }
  return 0;
}
