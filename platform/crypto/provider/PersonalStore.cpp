#include "platform/crypto/provider/PersonalStore.h"

#include "platform/CertStore.h"
#include "platform/CryptConstants.h"
#include "platform/LastError.h"
#include "platform/Text.h"

namespace plat::crypto_provider {

Status CopyToPersonalStore(const ContextObject& context, DWORD keySpec, std::span<const std::uint8_t> der) {
  UniqueCertStore store(
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, static_cast<const void*>(u"MY")));
  const CERT_CONTEXT* added = nullptr;
  if (!store || !CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(),
                                                  static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                                  &added)) {
    return GetLastError();
  }
  UniqueCertContext owned(added);
  std::u16string container = Utf8ToU16(context.container());
  std::u16string provider = context.provider().name;
  CRYPT_KEY_PROV_INFO info{};
  info.pwszContainerName = container.data();
  info.pwszProvName = provider.data();
  info.dwProvType = context.provider().type;
  info.dwKeySpec = keySpec;
  return CertSetCertificateContextProperty(owned.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &info) ? kOk : GetLastError();
}

}  // namespace plat::crypto_provider
