// Key parameters: the mode of session keys, what a key is, and the
// certificates that vendor providers keep with their keys.
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>

#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/crypto/provider/Objects.h"
#include "platform/crypto/provider/PersonalStore.h"

namespace plat {
namespace {

using namespace crypto_provider;

using X509Ptr = std::unique_ptr<X509, OsslFree<X509_free>>;

const Status kBadType = static_cast<Status>(NTE_BAD_TYPE);
const Status kBadData = static_cast<Status>(NTE_BAD_DATA);

// A certificate bigger than this is no certificate a key is given.
constexpr std::size_t kMaxCertificate = 1 << 20;

BOOL CopyOutDword(DWORD value, BYTE* pbData, DWORD* pdwDataLen) {
  BYTE raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  return CopyOut(raw, pbData, pdwDataLen);
}

// The certificate is exactly the octets given and certifies the key's own
// public key: device middleware binds nothing else to a key.
Status CheckCertificate(const KeyPair& pair, std::span<const std::uint8_t> der) {
  if (der.empty() || der.size() > kMaxCertificate) return kBadData;
  const unsigned char* p = der.data();
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  // In DER only: a BER form would be kept as another copy of the same certificate.
  if (!cert || p != der.data() + der.size() || i2d_X509(cert.get(), nullptr) != static_cast<int>(der.size())) {
    return kBadData;
  }
  Bytes own;
  if (Status status = PublicKeyBits(pair, &own); status != kOk) return status;
  const ASN1_BIT_STRING* certified = X509_get0_pubkey_bitstr(cert.get());
  if (certified == nullptr ||
      !std::equal(own.begin(), own.end(), certified->data, certified->data + certified->length)) {
    return static_cast<Status>(NTE_BAD_PUBLIC_KEY);
  }
  return kOk;
}

BOOL SetCertificate(KeyObject& key, std::span<const std::uint8_t> der) {
  ContextObject& context = *key.context;
  if (context.provider().kind != Kind::Vendor) return Fail(kBadType);
  // Only a key of the container can keep a certificate.
  if (!key.pair || key.keySpec == 0) return Fail(static_cast<Status>(NTE_BAD_KEY));
  Status status = CheckCertificate(*key.pair, der);
  if (status == kOk) status = context.PutCertificate(key.keySpec, der);
  // An ephemeral context has no container that a store entry could name.
  if (status == kOk && !context.container().empty()) status = CopyToPersonalStore(context, key.keySpec, der);
  return status == kOk ? TRUE_ : Fail(status);
}

BOOL GetCertificate(const KeyObject& key, BYTE* pbData, DWORD* pdwDataLen) {
  if (key.context->provider().kind != Kind::Vendor) return Fail(kBadType);
  if (!key.pair || key.keySpec == 0) return Fail(static_cast<Status>(NTE_BAD_KEY));
  Bytes der;
  Status status = key.context->GetCertificate(key.keySpec, &der);
  return status != kOk ? Fail(status) : CopyOut(der, pbData, pdwDataLen);
}

}  // namespace

BOOL CryptSetKeyParam(HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData, DWORD dwFlags) {
  std::shared_ptr<KeyObject> key = Keys().Find(hKey);
  if (!key || pbData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (dwFlags != 0) return Fail(static_cast<Status>(NTE_BAD_FLAGS));
  switch (dwParam) {
    case KP_MODE: {
      if (!key->session) return Fail(kBadType);
      DWORD mode = 0;
      std::memcpy(&mode, pbData, sizeof mode);
      Status status = SetSessionMode(*key->session, mode);
      return status == kOk ? TRUE_ : Fail(status);
    }
    default:  // KP_CERTIFICATE among them: it comes with its length, below
      return Fail(kBadType);
  }
}

BOOL CryptSetKeyCertificate(HCRYPTKEY hKey, const BYTE* pbCert, DWORD cbCert) {
  std::shared_ptr<KeyObject> key = Keys().Find(hKey);
  if (!key || pbCert == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  return SetCertificate(*key, {pbCert, cbCert});
}

BOOL CryptGetKeyParam(HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags) {
  std::shared_ptr<KeyObject> key = Keys().Find(hKey);
  if (!key || pdwDataLen == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (dwFlags != 0) return Fail(static_cast<Status>(NTE_BAD_FLAGS));
  const std::optional<SessionKey>& session = key->session;
  switch (dwParam) {
    case KP_ALGID:
      return CopyOutDword(session ? session->algId : key->pair->algId, pbData, pdwDataLen);
    case KP_KEYLEN:
      return CopyOutDword(session ? SessionKeyBits(*session) : key->pair->bits, pbData, pdwDataLen);
    case KP_MODE:
      return session ? CopyOutDword(session->mode, pbData, pdwDataLen) : Fail(kBadType);
    case KP_CERTIFICATE:
      return GetCertificate(*key, pbData, pdwDataLen);
    default:
      return Fail(kBadType);
  }
}

}  // namespace plat
