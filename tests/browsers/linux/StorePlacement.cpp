/*
 * Puts certificates into the platform's stores and takes them out again through its
 * CryptoAPI-style calls. For a user certificate the key goes into a named container first, then
 * the certificate into the personal store, and last a property on the certificate ties the two
 * together. Roots need only the store step. Add and Remove do the store work for both kinds, and a
 * failure comes back as false with the reason in pWhy.
 */
#include "tests/browsers/linux/StorePlacement.h"

#include <algorithm>

#include "platform/CertStore.h"
#include "platform/CertStoreConstants.h"
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/LastError.h"

namespace browsers {
namespace {

constexpr plat::DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
// The container name is the link between key and certificate: it is used to create the container
// and again in the certificate's property.
constexpr char16_t kContainer[] = u"varnel-browser-test-user";

// Reads the thread's last error, so nothing that could change it may come between the failed call
// and this one.
bool Fail(const std::string& what, std::string* pWhy) {
  *pWhy = what + " failed (last error " + std::to_string(plat::GetLastError()) + ")";
  return false;
}

plat::UniqueCertStore OpenStore(plat::DWORD location, const char16_t* name) {
  return plat::UniqueCertStore(plat::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, kEncoding, 0, location, name));
}

bool Add(plat::DWORD location, const char16_t* name, const std::vector<std::uint8_t>& der,
         plat::UniqueCertContext* pAdded, std::string* pWhy) {
  plat::UniqueCertStore store = OpenStore(location, name);
  if (!store) return Fail("CertOpenStore", pWhy);
  const plat::CERT_CONTEXT* added = nullptr;
  // An equal certificate already there is replaced, so placing it twice does not fail.
  if (!plat::CertAddEncodedCertificateToStore(store.get(), kEncoding, der.data(), static_cast<plat::DWORD>(der.size()),
                                              CERT_STORE_ADD_REPLACE_EXISTING, &added)) {
    return Fail("CertAddEncodedCertificateToStore", pWhy);
  }
  // The caller takes over the returned context, which PlaceUserCertificate needs for setting the
  // property.
  pAdded->reset(added);
  return true;
}

}  // namespace

bool PlaceUserCertificate(const std::vector<std::uint8_t>& der, const std::vector<std::uint8_t>& keyBlob,
                          std::string* pWhy) {
  plat::UniqueCryptProv prov;
  // A container left by an earlier run goes first.
  plat::CryptAcquireContextW(prov.put(), kContainer, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_DELETEKEYSET);
  // CRYPT_NEWKEYSET fails when the container exists, hence the deletion before it. That deletion
  // may fail on a first run, so its result is not looked at.
  if (!plat::CryptAcquireContextW(prov.put(), kContainer, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_NEWKEYSET)) {
    return Fail("CryptAcquireContextW(CRYPT_NEWKEYSET)", pWhy);
  }
  plat::UniqueCryptKey key;
  if (!plat::CryptImportKey(prov.get(), keyBlob.data(), static_cast<plat::DWORD>(keyBlob.size()), 0, 0, key.put())) {
    return Fail("CryptImportKey", pWhy);
  }
  plat::UniqueCertContext added;
  if (!Add(CERT_SYSTEM_STORE_CURRENT_USER, u"MY", der, &added, pWhy)) return false;
  // Copies, because the structure takes pointers to characters that are not const.
  std::u16string container = kContainer;
  std::u16string provider = MS_ENHANCED_PROV_W;
  // AT_KEYEXCHANGE must match the kind of key in the blob, or the certificate would point to an
  // empty slot of the container.
  plat::CRYPT_KEY_PROV_INFO info{container.data(), provider.data(), PROV_RSA_FULL, 0, 0, nullptr, AT_KEYEXCHANGE};
  if (!plat::CertSetCertificateContextProperty(added.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &info)) {
    return Fail("CertSetCertificateContextProperty(CERT_KEY_PROV_INFO_PROP_ID)", pWhy);
  }
  return true;
}

bool PlaceRoot(const std::vector<std::uint8_t>& der, std::string* pWhy) {
  // Only holds the returned context until the end of the call; the certificate stays in the store.
  plat::UniqueCertContext added;
  return Add(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"ROOT", der, &added, pWhy);
}

namespace {

bool Remove(plat::DWORD location, const char16_t* name, const std::vector<std::uint8_t>& der, std::string* pWhy) {
  plat::UniqueCertStore store = OpenStore(location, name);
  if (!store) return Fail("CertOpenStore", pWhy);
  // Each call frees the context passed in, so the loop must not free c itself while it goes on.
  for (const plat::CERT_CONTEXT* c = nullptr; (c = plat::CertEnumCertificatesInStore(store.get(), c)) != nullptr;) {
    // The sizes are compared first, so the byte comparison stays within the stored certificate.
    if (c->cbCertEncoded == der.size() && std::equal(der.begin(), der.end(), c->pbCertEncoded)) {
      // Deleting frees the context it is given, even on failure. It gets a duplicate, and c is
      // freed separately because the enumeration is left early.
      bool deleted = plat::CertDeleteCertificateFromStore(plat::CertDuplicateCertificateContext(c));
      plat::CertFreeCertificateContext(c);
      return deleted || Fail("CertDeleteCertificateFromStore", pWhy);
    }
  }
  *pWhy = "the certificate is not in the store";
  return false;
}

}  // namespace

bool RemoveUserCertificate(const std::vector<std::uint8_t>& der, std::string* pWhy) {
  return Remove(CERT_SYSTEM_STORE_CURRENT_USER, u"MY", der, pWhy);
}

bool RemoveRoot(const std::vector<std::uint8_t>& der, std::string* pWhy) {
  return Remove(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"ROOT", der, pWhy);
}

}  // namespace browsers
