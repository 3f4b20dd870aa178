// Arbitrary octets, as a certificate text decodes them, through the check
// that comes before any certificate reaches a provider or a store: what
// it passes is one certificate of exactly those octets, which the
// platform reads as such.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "install/CertificateDer.h"
#include "platform/CertStore.h"
#include "platform/CertStoreConstants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  const std::vector<std::uint8_t> der(data, data + size);  // exactly the input: nothing readable after it
  if (CheckCertificateDer(der) != ZUVO_OK) return 0;
  plat::UniqueCertContext context(plat::CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                                     der.data(), static_cast<plat::DWORD>(der.size())));
  if (!context || context->cbCertEncoded != der.size()) std::abort();
  return 0;
}
