/*
 * Turns an OpenSSL RSA key into a provider key blob, imports it into a new container, and adds
 * certificates to or removes them from the system stores. Nothing but names ties a certificate to
 * its key, so ImportRsaKey and AddUserCertificate must be given the same provider, container and
 * key spec. Both take the provider type from TypeOf, which keeps the two sides in agreement.
 */
#include "tests/pkcs11/Placement.h"

#include <algorithm>

#include "platform/CertStore.h"
#include "platform/CertStoreConstants.h"
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"

namespace pkcs11_fixture {
namespace {

// Pads with zeros at the most significant end: 01 02 with size 4 becomes 02 01 00 00. The number
// must not be longer than size, or the copy would run past the field.
void AppendLittleEndian(const Bytes& bigEndian, std::size_t size, Bytes* blob) {
  Bytes field(size, 0);
  std::reverse_copy(bigEndian.begin(), bigEndian.end(), field.begin());
  blob->insert(blob->end(), field.begin(), field.end());
}

void AppendDword(std::uint32_t value, Bytes* blob) {
  for (int i = 0; i < 4; ++i) blob->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

plat::UniqueCertStore OpenStore(plat::DWORD location, const char16_t* name) {
  return plat::UniqueCertStore(
      plat::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, location, name));
}

// Compares the text of the name, not the pointer, and so needs a provider that is not null.
plat::DWORD TypeOf(const char16_t* provider) {
  return std::u16string_view(provider) == MS_ENH_RSA_AES_PROV_W ? PROV_RSA_AES : PROV_RSA_FULL;
}

}  // namespace

bool ImportRsaKey(EVP_PKEY* key, const char16_t* provider, const std::u16string& container, plat::DWORD keySpec) {
  RsaNumbers k = NumbersOf(key);
  std::size_t size = k.n.size();
  // Each CRT number takes half the modulus length, rounded up: 256 bytes give 128.
  std::size_t half = (size + 1) / 2;
  std::uint32_t exponent = 0;
  // Folds the big-endian bytes into one number: 01 00 01 becomes 65537. The exponent has to fit in
  // 32 bits.
  for (std::uint8_t b : k.e) exponent = exponent << 8 | b;
  // BLOBHEADER, RSAPUBKEY "RSA2", then the numbers least significant byte first.
  Bytes blob{PRIVATEKEYBLOB, CUR_BLOB_VERSION, 0, 0};
  AppendDword(keySpec == AT_KEYEXCHANGE ? CALG_RSA_KEYX : CALG_RSA_SIGN, &blob);
  AppendDword(0x32415352, &blob);
  AppendDword(static_cast<std::uint32_t>(size * 8), &blob);
  AppendDword(exponent, &blob);
  AppendLittleEndian(k.n, size, &blob);
  // The blob carries no field lengths, so this order and the fixed widths are what tell the
  // importer where each number lies.
  for (const Bytes* part : {&k.p, &k.q, &k.dp, &k.dq, &k.qinv}) AppendLittleEndian(*part, half, &blob);
  AppendLittleEndian(k.d, size, &blob);
  plat::UniqueCryptProv prov;
  plat::UniqueCryptKey imported;
  // CRYPT_NEWKEYSET fails when the container already exists, and the key is then not imported.
  return plat::CryptAcquireContextW(prov.put(), container.c_str(), provider, TypeOf(provider), CRYPT_NEWKEYSET) &&
         plat::CryptImportKey(prov.get(), blob.data(), static_cast<plat::DWORD>(blob.size()), 0, 0, imported.put());
}

bool DeleteContainer(const char16_t* provider, const std::u16string& container) {
  plat::HCRYPTPROV none = 0;
  // Deleting yields no usable handle, so there is none to release.
  return plat::CryptAcquireContextW(&none, container.c_str(), provider, TypeOf(provider), CRYPT_DELETEKEYSET);
}

bool AddUserCertificate(const Bytes& der, const char16_t* provider, const std::u16string& container,
                        plat::DWORD keySpec) {
  plat::UniqueCertStore store = OpenStore(CERT_SYSTEM_STORE_CURRENT_USER, u"MY");
  const plat::CERT_CONTEXT* raw = nullptr;
  if (!store || !plat::CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(),
                                                        static_cast<plat::DWORD>(der.size()),
                                                        CERT_STORE_ADD_REPLACE_EXISTING, &raw)) {
    return false;
  }
  plat::UniqueCertContext context(raw);
  if (provider == nullptr) return true;
  // The property structure takes pointers to writable text, so these copies must live until the
  // call below returns.
  std::u16string containerName = container;
  std::u16string providerName = provider;
  plat::CRYPT_KEY_PROV_INFO info{containerName.data(), providerName.data(), TypeOf(provider), 0, 0, nullptr, keySpec};
  return plat::CertSetCertificateContextProperty(context.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &info);
}

bool RemoveUserCertificate(const Bytes& der) {
  plat::UniqueCertStore store = OpenStore(CERT_SYSTEM_STORE_CURRENT_USER, u"MY");
  if (!store) return false;
  for (const plat::CERT_CONTEXT* context = nullptr;
       (context = plat::CertEnumCertificatesInStore(store.get(), context)) != nullptr;) {
    // The sizes are compared first so that std::equal never reads past the stored certificate.
    if (context->cbCertEncoded == der.size() && std::equal(der.begin(), der.end(), context->pbCertEncoded)) {
      // The enumeration cannot go on from a freed context, so the search ends here whether or not
      // the deletion succeeds.
      return plat::CertDeleteCertificateFromStore(context);  // frees the context
    }
  }
  return false;
}

bool AddRootCertificate(const Bytes& der) {
  plat::UniqueCertStore store = OpenStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, u"ROOT");
  return store && plat::CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(),
                                                         static_cast<plat::DWORD>(der.size()),
                                                         CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
}

}  // namespace pkcs11_fixture
