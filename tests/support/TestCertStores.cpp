/*
 * Opens system stores, makes contexts from test certificates and clears stores of one issuer's
 * certificates. PurgeIssuedBy first collects the matches and deletes them after the walk, because
 * deleting the certificate the enumeration stands on would disturb it.
 */
#include "tests/support/TestCertStores.h"

#include <algorithm>

#include "platform/CertStoreConstants.h"

namespace testing_support {
namespace {

constexpr plat::DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

}  // namespace

plat::UniqueCertStore OpenSystemStore(plat::DWORD location, const char16_t* name, plat::DWORD flags) {
  return plat::UniqueCertStore(plat::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, kEncoding, 0, location | flags, name));
}

plat::UniqueCertContext CreateContext(const TestCert& cert) {
  return plat::UniqueCertContext(
      plat::CertCreateCertificateContext(kEncoding, cert.der.data(), static_cast<plat::DWORD>(cert.der.size())));
}

void PurgeIssuedBy(const std::vector<std::uint8_t>& issuer, std::initializer_list<SystemStore> stores) {
  if (issuer.empty()) return;
  for (const SystemStore& where : stores) {
    plat::UniqueCertStore store = OpenSystemStore(where.location, where.name);
    if (!store) continue;
    std::vector<const plat::CERT_CONTEXT*> doomed;
    for (const plat::CERT_CONTEXT* c = nullptr; (c = plat::CertEnumCertificatesInStore(store.get(), c)) != nullptr;) {
      const plat::CERT_NAME_BLOB& name = c->pCertInfo->Issuer;
      // The sizes are compared first, since std::equal reads issuer.size() bytes from the name.
      // Names match only when their encodings are identical.
      if (name.cbData == issuer.size() && std::equal(issuer.begin(), issuer.end(), name.pbData)) {
        // The walk releases c on its next step; the duplicate keeps a reference of its own.
        doomed.push_back(plat::CertDuplicateCertificateContext(c));
      }
    }
    // Deleting also releases the reference, even when it fails, so the duplicates need no further
    // clean-up.
    for (const plat::CERT_CONTEXT* c : doomed) plat::CertDeleteCertificateFromStore(c);
  }
}

}  // namespace testing_support
