// Key pairs of the containers: generation, retrieval, export and import.
#include <cstring>

#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/crypto/provider/Decryption.h"
#include "platform/crypto/provider/EnvelopeImport.h"
#include "platform/crypto/provider/KeyBlobs.h"
#include "platform/crypto/provider/Objects.h"

namespace plat {
namespace {

using namespace crypto_provider;

// The only generation and import flag the providers honour; the others ask
// for protection or behaviour they cannot give, so they are refused.
constexpr DWORD kKeyFlags = CRYPT_EXPORTABLE;

// SM2 keys are announced under this general EC key OID; the curve itself goes into the algorithm
// parameters.
constexpr char kOidEcPublicKey[] = "1.2.840.10045.2.1";
// A complete DER element, tag and length included, because CryptExportPublicKeyInfo copies it
// unchanged into the parameters.
constexpr std::uint8_t kSm2CurveOid[] = {0x06, 0x08, 0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x82, 0x2D};
constexpr std::uint8_t kDerNull[] = {0x05, 0x00};

// A length of 0 asks for the algorithm's default, which is written back through bits so that the
// caller generates with the length checked here. A default goes through the same range test, and
// lengths that are not whole bytes are refused.
Status CheckLength(const AlgorithmInfo& algorithm, DWORD* bits) {
  if (*bits == 0) *bits = algorithm.dwDefaultLen;
  bool ok = *bits >= algorithm.dwMinLen && *bits <= algorithm.dwMaxLen && *bits % 8 == 0;
  return ok ? kOk : static_cast<Status>(NTE_BAD_DATA);
}

// The new KeyObject shares ownership of the context and the pair, so both stay alive as long as
// the key handle does. Its session part stays empty; a keySpec of 0 marks a key that sits in no
// slot of the container.
BOOL HandOut(std::shared_ptr<ContextObject> context, std::shared_ptr<const KeyPair> pair, DWORD keySpec,
             HCRYPTKEY* phKey) {
  *phKey = Keys().Add(std::make_shared<KeyObject>(KeyObject{std::move(context), std::move(pair), keySpec, {}}));
  return TRUE_;
}

// Leaves the object's pair null. That is how CryptExportKey recognises a session key, and why
// ImportSimple refuses one as an import key.
BOOL HandOutSession(std::shared_ptr<ContextObject> context, SessionKey session, HCRYPTKEY* phKey) {
  auto key = std::make_shared<KeyObject>();
  key->context = std::move(context);
  key->session = std::move(session);
  *phKey = Keys().Add(std::move(key));
  return TRUE_;
}

// SIMPLEBLOB: BLOBHEADER, the ALG_ID of the import key, then one block of
// the import key's modulus size, least significant byte first, holding the
// session key in PKCS#1 v1.5 type-2 padding.
Status ImportSimple(const ContextObject& context, std::span<const std::uint8_t> blob, const BlobHeader& header,
                    const KeyObject* importKey, SessionKey* session) {
  // Both tests are needed: the algorithm must be a session cipher and one that this context's
  // provider lists.
  if (!IsSessionAlgorithm(header.aiKeyAlg) || FindAlgorithm(context.provider(), header.aiKeyAlg) == nullptr) {
    return static_cast<Status>(NTE_BAD_ALGID);
  }
  // importKey is null when the caller passed no handle. A signature pair is refused too, since
  // only the RSA exchange algorithm may unwrap session keys.
  if (importKey == nullptr || !importKey->pair || importKey->pair->algId != CALG_RSA_KEYX) {
    return static_cast<Status>(NTE_BAD_KEY);
  }
  // For RSA this is the modulus length in bytes. A 2048-bit key gives 256, so with the 8-byte
  // header and the 4-byte ALG_ID the blob needs at least 268 bytes.
  auto blockSize = static_cast<std::size_t>(EVP_PKEY_get_size(importKey->pair->pkey.get()));
  constexpr std::size_t kAt = kBlobHeaderSize + 4;
  // Must come before the ALG_ID is read and the block is copied, as both index into the blob
  // without checks of their own. Bytes after the block are ignored.
  if (blob.size() < kAt + blockSize) return static_cast<Status>(NTE_BAD_DATA);
  if (ReadDword(blob.data() + kBlobHeaderSize) != importKey->pair->algId) return static_cast<Status>(NTE_BAD_ALGID);
  // Walks the block from its last byte to its first, because RSA decryption takes the most
  // significant byte first: 01 02 03 in the blob becomes 03 02 01.
  SecretBytes block(std::reverse_iterator(blob.begin() + kAt + blockSize), std::reverse_iterator(blob.begin() + kAt));
  SecretBytes octets;
  Status status = RsaDecrypt(*importKey->pair, block, &octets);
  return status != kOk ? status : MakeSessionKey(header.aiKeyAlg, octets, session);
}

// Unlike a public key, an imported private key is put into the context under the key spec of its
// algorithm. The caller's pair is set only once that has succeeded, so a failure hands out
// nothing.
Status ImportPrivate(ContextObject& context, std::span<const std::uint8_t> blob, const BlobHeader& header,
                     DWORD dwFlags, std::shared_ptr<const KeyPair>* pair) {
  DWORD keySpec = KeySpecOf(context.provider(), header.aiKeyAlg);
  if (keySpec == 0 || !IsRsaAlgorithm(header.aiKeyAlg)) return static_cast<Status>(NTE_BAD_ALGID);
  auto key = std::make_shared<KeyPair>();
  Status status = ImportPrivateKeyBlob(blob, header, key.get());
  if (status != kOk) return status;
  // The blob does not decide this; the import flag does. It is set before PutKeyPair so that the
  // pair is handed over with its final value.
  key->exportable = (dwFlags & CRYPT_EXPORTABLE) != 0;
  status = context.PutKeyPair(keySpec, key);
  if (status == kOk) *pair = std::move(key);
  return status;
}

// The context serves only to check that the provider has a key spec for the algorithm. Nothing is
// put into the container, so the key lives only through its handles.
Status ImportPublic(ContextObject& context, std::span<const std::uint8_t> blob, const BlobHeader& header,
                    std::shared_ptr<const KeyPair>* pair) {
  if (KeySpecOf(context.provider(), header.aiKeyAlg) == 0) return static_cast<Status>(NTE_BAD_ALGID);
  auto key = std::make_shared<KeyPair>();
  Status status = ImportPublicKeyBlob(blob, header, key.get());
  if (status == kOk) *pair = std::move(key);
  return status;
}

}  // namespace

BOOL CryptGenKey(HCRYPTPROV hProv, ALG_ID Algid, DWORD dwFlags, HCRYPTKEY* phKey) {
  std::shared_ptr<ContextObject> context = Contexts().Find(hProv);
  if (!context || phKey == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const ProviderInfo& provider = context->provider();
  // Algid may be a key spec instead of an algorithm; the provider then says which algorithm
  // belongs to that spec. Everything below works with the resolved algId.
  ALG_ID algId = (Algid == AT_KEYEXCHANGE || Algid == AT_SIGNATURE) ? KeyAlgorithmForSpec(provider, Algid) : Algid;
  const AlgorithmInfo* algorithm = FindAlgorithm(provider, algId);
  DWORD keySpec = KeySpecOf(provider, algId);
  bool sessionKey = IsSessionAlgorithm(algId);
  // An algorithm can be generated only if the provider lists it and it either has a key spec, and
  // so a place in the container, or is a session cipher.
  if (algorithm == nullptr || (keySpec == 0 && !sessionKey)) return Fail(static_cast<Status>(NTE_BAD_ALGID));
  // Only the low 16 bits are flags here. The high 16 carry the key length, so they are masked out
  // before unknown flags are refused.
  if ((dwFlags & 0xFFFF & ~kKeyFlags) != 0) return Fail(static_cast<Status>(NTE_BAD_FLAGS));
  // For example, dwFlags 0x08000001 asks for 0x0800 = 2048 bits with CRYPT_EXPORTABLE set; a high
  // half of 0 leaves the length to CheckLength.
  DWORD bits = dwFlags >> 16;
  Status status = CheckLength(*algorithm, &bits);
  if (status != kOk) return Fail(status);
  // Session keys end here: they are never put into the container and exist only behind the handle.
  if (sessionKey) {
    SessionKey session;
    status = GenerateSessionKey(algId, &session);
    return status != kOk ? Fail(status) : HandOutSession(std::move(context), std::move(session), phKey);
  }

  // Generated before the store is touched: a process that dies meanwhile
  // leaves the container as it was.
  auto key = std::make_shared<KeyPair>();
  status = GenerateKeyPair(algId, bits, key.get());
  if (status != kOk) return Fail(status);
  key->exportable = (dwFlags & CRYPT_EXPORTABLE) != 0;
  // The handle is given out only after the pair has been accepted by the context, so a caller
  // never holds a generated key that failed to be kept.
  status = context->PutKeyPair(keySpec, key);
  if (status != kOk) return Fail(status);
  return HandOut(std::move(context), std::move(key), keySpec, phKey);
}

BOOL CryptGetUserKey(HCRYPTPROV hProv, DWORD dwKeySpec, HCRYPTKEY* phUserKey) {
  std::shared_ptr<ContextObject> context = Contexts().Find(hProv);
  if (!context || phUserKey == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::shared_ptr<const KeyPair> pair;
  Status status = context->GetKeyPair(dwKeySpec, &pair);
  if (status != kOk) return Fail(status);
  // Each call adds a new key object, so every handle obtained here has to be destroyed on its own.
  return HandOut(std::move(context), std::move(pair), dwKeySpec, phUserKey);
}

// Drops the handle only; a pair kept in the container stays there and can be fetched again with
// CryptGetUserKey.
BOOL CryptDestroyKey(HCRYPTKEY hKey) { return Keys().Remove(hKey) ? TRUE_ : Fail(ERROR_INVALID_PARAMETER); }

BOOL CryptExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD dwBlobType, DWORD dwFlags, BYTE* pbData,
                    DWORD* pdwDataLen) {
  std::shared_ptr<KeyObject> key = Keys().Find(hKey);
  if (!key || pdwDataLen == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // Blobs encrypted under another key are not offered.
  if (hExpKey != 0) return Fail(static_cast<Status>(NTE_BAD_KEY));
  if (dwFlags != 0) return Fail(static_cast<Status>(NTE_BAD_FLAGS));
  // Session keys do not leave the provider.
  if (!key->pair) return Fail(static_cast<Status>(NTE_BAD_KEY_STATE));
  const KeyPair& pair = *key->pair;
  switch (dwBlobType) {
    case PUBLICKEYBLOB: {
      Bytes blob;
      Status status = ExportPublicKeyBlob(pair, &blob);
      return status != kOk ? Fail(status) : CopyOut(blob, pbData, pdwDataLen);
    }
    case PRIVATEKEYBLOB: {
      // The order decides the error: a pair without its private half gives NTE_BAD_KEY, a
      // non-exportable one NTE_BAD_KEY_STATE whatever its algorithm, and only an exportable
      // non-RSA pair reaches NTE_BAD_TYPE.
      if (!pair.hasPrivate) return Fail(static_cast<Status>(NTE_BAD_KEY));
      if (!pair.exportable) return Fail(static_cast<Status>(NTE_BAD_KEY_STATE));
      if (!IsRsaAlgorithm(pair.algId)) return Fail(static_cast<Status>(NTE_BAD_TYPE));
      SecretBytes blob;
      Status status = ExportPrivateKeyBlob(pair, &blob);
      return status != kOk ? Fail(status) : CopyOut(blob, pbData, pdwDataLen);
    }
    default:
      return Fail(static_cast<Status>(NTE_BAD_TYPE));
  }
}

BOOL CryptImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey, DWORD dwFlags,
                    HCRYPTKEY* phKey) {
  std::shared_ptr<ContextObject> context = Contexts().Find(hProv);
  if (!context || pbData == nullptr || phKey == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::span<const std::uint8_t> blob(pbData, dwDataLen);
  BlobHeader header;
  if (!ReadBlobHeader(blob, &header) || header.bVersion != CUR_BLOB_VERSION) {
    return Fail(static_cast<Status>(NTE_BAD_DATA));
  }
  // The whole value is checked, not just the low half as in CryptGenKey: an import has no length
  // to pass, so 0x08000001 is refused here.
  if ((dwFlags & ~kKeyFlags) != 0) return Fail(static_cast<Status>(NTE_BAD_FLAGS));
  std::shared_ptr<KeyObject> importKey;
  // A handle of 0 means no import key; any other value must name a live key object.
  if (hPubKey != 0 && !(importKey = Keys().Find(hPubKey))) return Fail(ERROR_INVALID_PARAMETER);
  // Only session keys arrive under an import key: public and private key
  // blobs come in clear.
  if (importKey && header.bType != SIMPLEBLOB) return Fail(static_cast<Status>(NTE_BAD_KEY));
  std::shared_ptr<const KeyPair> pair;
  Status status = kOk;
  switch (header.bType) {
    case SIMPLEBLOB: {
      SessionKey session;
      status = ImportSimple(*context, blob, header, importKey.get(), &session);
      if (status != kOk) return Fail(status);
      return HandOutSession(std::move(context), std::move(session), phKey);
    }
    case PUBLICKEYBLOB:
      status = ImportPublic(*context, blob, header, &pair);
      if (status != kOk) return Fail(status);
      // Key spec 0, because the public key was not put into the container.
      return HandOut(std::move(context), std::move(pair), 0, phKey);
    case PRIVATEKEYBLOB:
      // The provider and the header together tell an envelope reference from a plain private key
      // blob; both routes deliver a pair that is handed out alike.
      status = IsReferenceBlob(context->provider(), header)
                   ? ImportEnvelopeReference(*context, blob, header, dwFlags, &pair)
                   : ImportPrivate(*context, blob, header, dwFlags, &pair);
      if (status != kOk) return Fail(status);
      {
        // Worked out before the call, since context and pair are moved from in its arguments,
        // whose order of evaluation is not fixed. The enclosing braces keep the default label from
        // jumping past this initialisation.
        DWORD keySpec = KeySpecOf(context->provider(), pair->algId);
        return HandOut(std::move(context), std::move(pair), keySpec, phKey);
      }
    default:
      return Fail(static_cast<Status>(NTE_BAD_TYPE));
  }
}

BOOL CryptExportPublicKeyInfo(HCRYPTPROV hCryptProv, DWORD dwKeySpec, DWORD dwCertEncodingType,
                              CERT_PUBLIC_KEY_INFO* pInfo, DWORD* pcbInfo) {
  std::shared_ptr<ContextObject> context = Contexts().Find(hCryptProv);
  if (!context || pcbInfo == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if ((dwCertEncodingType & X509_ASN_ENCODING) == 0) return Fail(ERROR_FILE_NOT_FOUND);
  std::shared_ptr<const KeyPair> pair;
  Status status = context->GetKeyPair(dwKeySpec, &pair);
  Bytes keyBits;
  if (status == kOk) status = PublicKeyBits(*pair, &keyBits);
  if (status != kOk) return Fail(status);

  bool sm2 = IsSm2Algorithm(pair->algId);
  std::string_view oid = sm2 ? std::string_view(kOidEcPublicKey) : std::string_view(szOID_RSA_RSA);
  std::span<const std::uint8_t> parameters = sm2 ? std::span<const std::uint8_t>(kSm2CurveOid) : kDerNull;
  // The structure first, then the OID text, the parameters and the key.
  std::size_t oidAt = sizeof(CERT_PUBLIC_KEY_INFO);
  // The size of a string_view leaves out the terminating zero, hence the 1. For RSA the OID text
  // takes 20 + 1 bytes and the parameters 2, so the key starts 23 bytes after the structure; for
  // SM2 it is 17 + 1 + 10 = 28.
  std::size_t parametersAt = oidAt + oid.size() + 1;
  std::size_t keyAt = parametersAt + parameters.size();
  // When ReserveOut returns false the call is over and answer holds its result; nothing is written
  // to pInfo in that case.
  if (BOOL answer = FALSE_; !ReserveOut(keyAt + keyBits.size(), pInfo, pcbInfo, &answer)) return answer;
  auto* base = reinterpret_cast<BYTE*>(pInfo);
  std::memcpy(base + oidAt, oid.data(), oid.size());
  base[oidAt + oid.size()] = 0;
  std::memcpy(base + parametersAt, parameters.data(), parameters.size());
  std::memcpy(base + keyAt, keyBits.data(), keyBits.size());
  // Built in a local and copied in as bytes, so the caller's buffer needs no particular alignment.
  // The pointers lead into that same buffer: a caller that copies it elsewhere must not free the
  // first one while using the copy.
  CERT_PUBLIC_KEY_INFO info{};
  info.Algorithm.pszObjId = reinterpret_cast<char*>(base + oidAt);
  info.Algorithm.Parameters = {static_cast<DWORD>(parameters.size()), base + parametersAt};
  info.PublicKey = {static_cast<DWORD>(keyBits.size()), base + keyAt, 0};
  std::memcpy(pInfo, &info, sizeof info);
  return TRUE_;
}

}  // namespace plat
