// Arbitrary chain documents through the parse and install path with the
// Linux DOM: whatever the text, the import ends with a result code (under
// the sanitizers: without reading or writing out of bounds or leaking).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "store/CertificateChainOperate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  ImportCertificateChainfromBlobData(data, static_cast<plat::DWORD>(size));
  return 0;
}
