// Arbitrary bytes as a certificate that a store takes in, and as one that a
// store's database holds (a file of an older release, or one damaged on
// disk): the element-by-element reader must stay inside the input, and what
// it accepts on the way in must read back the same from the database.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/store/linux/Certificate.h"

namespace {

using plat::store_impl::ParsedCertificate;

// A field's bytes are there, and no longer than the whole input.
bool Within(const plat::BYTE* p, plat::DWORD cb, std::size_t size) {
  return cb == 0 || (p != nullptr && cb <= size);
}

void Check(ParsedCertificate& cert, const std::uint8_t* data, std::size_t size) {
  if (cert.Encoded().size() != size || std::memcmp(cert.Encoded().data(), data, size) != 0) std::abort();
  const plat::CERT_INFO* info = cert.Info();
  if (!Within(info->SerialNumber.pbData, info->SerialNumber.cbData, size) ||
      !Within(info->Issuer.pbData, info->Issuer.cbData, size) ||
      !Within(info->Subject.pbData, info->Subject.cbData, size) ||
      !Within(info->SubjectPublicKeyInfo.PublicKey.pbData, info->SubjectPublicKeyInfo.PublicKey.cbData, size)) {
    std::abort();
  }
  for (plat::DWORD i = 0; i < info->cExtension; ++i) {
    if (info->rgExtension[i].pszObjId == nullptr) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto cb = static_cast<plat::DWORD>(size);
  std::unique_ptr<ParsedCertificate> stored;
  if (plat::store_impl::ParseStoredCertificate(data, cb, &stored) == 0) {
    Check(*stored, data, size);
    (void)stored->Certificate();
  }
  std::unique_ptr<ParsedCertificate> taken;
  if (plat::store_impl::ParseCertificate(data, cb, &taken) == 0) {
    Check(*taken, data, size);
    if (taken->Certificate() == nullptr) std::abort();
    // What a store accepted reads back from its database as it went in.
    std::unique_ptr<ParsedCertificate> again;
    if (plat::store_impl::ParseStoredCertificate(data, cb, &again) != 0) std::abort();
    if (again->Sha1() != taken->Sha1() || again->Info()->cExtension != taken->Info()->cExtension) std::abort();
  }
  return 0;
}
