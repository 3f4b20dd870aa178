// Key parameters: the mode of session keys, what a key is, and the
// certificates that vendor providers keep with their keys.
#include <openssl/x509.h>

#include <cstring>

#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/crypto/linux/Objects.h"
#include "platform/crypto/linux/PersonalStore.h"

namespace plat {
namespace {

using namespace crypto_linux;

using X509Ptr = std::unique_ptr<X509, OsslFree<X509_free>>;

const Status kBadType = static_cast<Status>(NTE_BAD_TYPE);
const Status kBadData = static_cast<Status>(NTE_BAD_DATA);

// A certificate bigger than this is no certificate a key is given.
constexpr std::size_t kMaxCertificate = 1 << 20;

// The octets go out in the host's order, as a caller reading a DWORD expects.
BOOL CopyOutDword(DWORD value, BYTE* pbData, DWORD* pdwDataLen) {
  BYTE raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  return CopyOut(raw, pbData, pdwDataLen);
}

// KP_CERTIFICATE carries no length: the DER header gives it, as on the platform.
Status CertificateOf(const BYTE* pbData, std::span<const std::uint8_t>* der) {
  // 0x30 is the tag of a DER SEQUENCE, the outermost element of a certificate. pbData must not be
  // null, which CryptSetKeyParam has checked, and must hold as many octets as its header
  // announces.
  if (pbData[0] != 0x30) return kBadData;
  std::size_t header = 2;
  std::size_t len = pbData[1];
  // With the top bit set, the low bits count the length octets that follow. 30 82 03 10 has two of
  // them: len is 0x0310 = 784, header becomes 4 and the whole is 788 octets.
  if (len & 0x80) {
    std::size_t octets = len & 0x7F;
    // Zero length octets would mean the indefinite form, which DER does not allow. Three can
    // express up to 16 MB, already beyond kMaxCertificate.
    if (octets == 0 || octets > 3) return kBadData;
    len = 0;
    for (std::size_t i = 0; i < octets; ++i) len = len << 8 | pbData[2 + i];
    header += octets;
  }
  if (header + len > kMaxCertificate) return kBadData;
  std::span<const std::uint8_t> whole(pbData, header + len);
  const unsigned char* p = whole.data();
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(whole.size())));
  // d2i_X509 moves p past what it parsed, so stopping short of the end means that the outer length
  // and the content disagree.
  if (!cert || p != whole.data() + whole.size()) return kBadData;
  *der = whole;
  return kOk;
}

BOOL SetCertificate(KeyObject& key, const BYTE* pbData) {
  ContextObject& context = *key.context;
  // The order of the checks decides the error: another kind of provider gives NTE_BAD_TYPE even
  // for a key that could not hold a certificate.
  if (context.provider().kind != Kind::Vendor) return Fail(kBadType);
  // Only a key of the container can keep a certificate.
  if (!key.pair || key.keySpec == 0) return Fail(static_cast<Status>(NTE_BAD_KEY));
  std::span<const std::uint8_t> der;
  Status status = CertificateOf(pbData, &der);
  // The container comes first; the personal store gets its copy only after that has succeeded. der
  // points into the caller's buffer and is used only during this call.
  if (status == kOk) status = context.PutCertificate(key.keySpec, der);
  // An ephemeral context has no container that a store entry could name.
  if (status == kOk && !context.container().empty()) status = CopyToPersonalStore(context, key.keySpec, der);
  return status == kOk ? TRUE_ : Fail(status);
}

BOOL GetCertificate(const KeyObject& key, BYTE* pbData, DWORD* pdwDataLen) {
  // The same conditions as in SetCertificate, with the same errors.
  if (key.context->provider().kind != Kind::Vendor) return Fail(kBadType);
  if (!key.pair || key.keySpec == 0) return Fail(static_cast<Status>(NTE_BAD_KEY));
  Bytes der;
  Status status = key.context->GetCertificate(key.keySpec, &der);
  return status != kOk ? Fail(status) : CopyOut(der, pbData, pdwDataLen);
}

}  // namespace

BOOL CryptSetKeyParam(HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData, DWORD dwFlags) {
  std::shared_ptr<KeyObject> key = Keys().Find(hKey);
  // No length comes with pbData, so the caller must supply what the parameter needs: four octets
  // for KP_MODE, a whole DER certificate for KP_CERTIFICATE.
  if (!key || pbData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (dwFlags != 0) return Fail(static_cast<Status>(NTE_BAD_FLAGS));
  switch (dwParam) {
    case KP_MODE: {
      if (!key->session) return Fail(kBadType);
      DWORD mode = 0;
      // memcpy, because pbData need not be aligned for a DWORD.
      std::memcpy(&mode, pbData, sizeof mode);
      Status status = SetSessionMode(*key->session, mode);
      return status == kOk ? TRUE_ : Fail(status);
    }
    case KP_CERTIFICATE:
      return SetCertificate(*key, pbData);
    default:
      return Fail(kBadType);
  }
}

BOOL CryptGetKeyParam(HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags) {
  std::shared_ptr<KeyObject> key = Keys().Find(hKey);
  if (!key || pdwDataLen == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (dwFlags != 0) return Fail(static_cast<Status>(NTE_BAD_FLAGS));
  // The cases below rely on a key without a session key having a pair: they read key->pair without
  // testing it. Any new kind of key object must keep to that.
  const std::optional<SessionKey>& session = key->session;
  switch (dwParam) {
    case KP_ALGID:
      return CopyOutDword(session ? session->algId : key->pair->algId, pbData, pdwDataLen);
    case KP_KEYLEN:
      return CopyOutDword(session ? SessionKeyBits(*session) : key->pair->bits, pbData, pdwDataLen);
    case KP_MODE:
      // Only session keys have a mode; a key pair gives NTE_BAD_TYPE.
      return session ? CopyOutDword(session->mode, pbData, pdwDataLen) : Fail(kBadType);
    case KP_CERTIFICATE:
      return GetCertificate(*key, pbData, pdwDataLen);
    default:
      return Fail(kBadType);
  }
}

}  // namespace plat
