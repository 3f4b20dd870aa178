#pragma once
// Owners for the OpenSSL objects the certificate stores use (beside the
// providers' own), the dotted text of an object identifier and the unused
// bits of a bit string.
#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

#include "platform/Types.h"
#include "platform/crypto/provider/Ossl.h"

namespace plat::store_impl {

using crypto_provider::EvpPkey;
using crypto_provider::OsslFree;

using X509Ptr = std::unique_ptr<X509, OsslFree<X509_free>>;
using X509NamePtr = std::unique_ptr<X509_NAME, OsslFree<X509_NAME_free>>;
using Asn1TypePtr = std::unique_ptr<ASN1_TYPE, OsslFree<ASN1_TYPE_free>>;
using Asn1BitStringPtr = std::unique_ptr<ASN1_BIT_STRING, OsslFree<ASN1_BIT_STRING_free>>;
using Asn1OctetStringPtr = std::unique_ptr<ASN1_OCTET_STRING, OsslFree<ASN1_OCTET_STRING_free>>;
using GeneralNamesPtr = std::unique_ptr<GENERAL_NAMES, OsslFree<GENERAL_NAMES_free>>;
using X509PubkeyPtr = std::unique_ptr<X509_PUBKEY, OsslFree<X509_PUBKEY_free>>;
using Asn1ObjectPtr = std::unique_ptr<ASN1_OBJECT, OsslFree<ASN1_OBJECT_free>>;

struct OpenSslBytesFree {
  void operator()(unsigned char* p) const { OPENSSL_free(p); }
};
using OpenSslBytes = std::unique_ptr<unsigned char, OpenSslBytesFree>;

// "1.2.840.113549.1.1.11" and the like; empty for a missing object.
inline std::string OidText(const ASN1_OBJECT* obj) {
  if (obj == nullptr) return {};
  int needed = OBJ_obj2txt(nullptr, 0, obj, 1);
  if (needed <= 0) return {};
  std::string text(static_cast<std::size_t>(needed) + 1, '\0');
  OBJ_obj2txt(text.data(), needed + 1, obj, 1);
  text.resize(static_cast<std::size_t>(needed));
  return text;
}

// The unused bits of the last octet, as CRYPT_BIT_BLOB::cUnusedBits has them.
inline DWORD UnusedBits(const ASN1_BIT_STRING* bits) {
  return (bits->flags & ASN1_STRING_FLAG_BITS_LEFT) != 0 ? static_cast<DWORD>(bits->flags & 0x07) : 0;
}

}  // namespace plat::store_impl
