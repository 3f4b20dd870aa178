// Hash objects and signing with the container's keys.
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/crypto/provider/Objects.h"

namespace plat {

namespace crypto_provider {

// Null for an algorithm not listed here, which CryptCreateHash answers with NTE_BAD_ALGID. A
// digest listed here must still be one that the context's provider has.
const EVP_MD* DigestFor(ALG_ID algId) {
  switch (algId) {
    case CALG_MD5:
      return EVP_md5();
    case CALG_SHA1:
      return EVP_sha1();
    case CALG_SHA_256:
      return EVP_sha256();
    case CALG_SHA_384:
      return EVP_sha384();
    case CALG_SHA_512:
      return EVP_sha512();
    case CALG_SM3:
      return EVP_sm3();
    default:
      return nullptr;
  }
}

}  // namespace crypto_provider

namespace {

using namespace crypto_provider;

// The hash value; the object takes no more data afterwards. Not for SM3,
// which keeps the message instead of a running digest.
Status Finish(HashObject& hash) {
  // The running digest can be finalized once only, so a second signature over the same hash object
  // reuses the value kept by the first.
  if (hash.finished) return kOk;
  Bytes value(static_cast<std::size_t>(EVP_MD_get_size(hash.md)));
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(hash.running.get(), value.data(), &len) <= 0) return static_cast<Status>(NTE_FAIL);
  value.resize(len);
  hash.value = std::move(value);
  hash.finished = true;
  return kOk;
}

// The key decides the path: an SM2 key signs SM3 hashes and nothing else, an RSA key signs the
// other digests and never SM3.
Status Sign(HashObject& hash, const KeyPair& key, DWORD dwFlags, Bytes* signature) {
  if (IsSm2Algorithm(key.algId)) {
    if (hash.algId != CALG_SM3) return static_cast<Status>(NTE_BAD_ALGID);
    // The signature hashes Z and the message itself; no value is read back.
    hash.finished = true;
    return SignSm2(key, hash.message, signature);
  }
  // Must come before Finish: an SM3 hash was given no running digest to finalize.
  if (hash.algId == CALG_SM3) return static_cast<Status>(NTE_BAD_ALGID);
  Status status = Finish(hash);
  // With CRYPT_NOHASHOID the null digest makes SignRsa pad the bare hash value, without a
  // DigestInfo around it.
  const EVP_MD* digestInfo = (dwFlags & CRYPT_NOHASHOID) != 0 ? nullptr : hash.md;
  return status != kOk ? status : SignRsa(key, digestInfo, hash.value, signature);
}

}  // namespace

BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash) {
  std::shared_ptr<ContextObject> context = Contexts().Find(hProv);
  if (!context || phHash == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (dwFlags != 0) return Fail(static_cast<Status>(NTE_BAD_FLAGS));
  const EVP_MD* md = DigestFor(Algid);
  if (md == nullptr || FindAlgorithm(context->provider(), Algid) == nullptr) {
    return Fail(static_cast<Status>(NTE_BAD_ALGID));
  }
  // Keyed hashes (MAC, HMAC) are not offered.
  if (hKey != 0) return Fail(static_cast<Status>(NTE_BAD_KEY));
  // The hash shares ownership of its context. The context is moved from on the next line, so the
  // provider check has to stay above.
  auto hash = std::make_shared<HashObject>();
  hash->context = std::move(context);
  hash->algId = Algid;
  hash->md = md;
  // SM3 gets no running digest because an SM2 signature hashes Z ahead of the message, and Z
  // depends on the signing key, which is not known before CryptSignHashW.
  if (Algid != CALG_SM3) {
    hash->running.reset(EVP_MD_CTX_new());
    if (!hash->running || EVP_DigestInit_ex(hash->running.get(), md, nullptr) <= 0) {
      return Fail(static_cast<Status>(NTE_FAIL));
    }
  }
  *phHash = Hashes().Add(std::move(hash));
  return TRUE_;
}

BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags) {
  std::shared_ptr<HashObject> hash = Hashes().Find(hHash);
  if (!hash || (pbData == nullptr && dwDataLen != 0)) return Fail(ERROR_INVALID_PARAMETER);
  if (dwFlags != 0) return Fail(static_cast<Status>(NTE_BAD_FLAGS));
  if (hash->finished) return Fail(static_cast<Status>(NTE_BAD_HASH_STATE));
  // An empty piece is accepted, with a null pointer too, but only after the state check: a
  // finished hash refuses even that.
  if (dwDataLen == 0) return TRUE_;
  if (hash->algId == CALG_SM3) {
    hash->message.insert(hash->message.end(), pbData, pbData + dwDataLen);
  } else if (EVP_DigestUpdate(hash->running.get(), pbData, dwDataLen) <= 0) {
    return Fail(static_cast<Status>(NTE_FAIL));
  }
  return TRUE_;
}

BOOL CryptSignHashW(HCRYPTHASH hHash, DWORD dwKeySpec, const char16_t* /*szDescription: unused, as on the platform*/,
                    DWORD dwFlags, BYTE* pbSignature, DWORD* pdwSigLen) {
  std::shared_ptr<HashObject> hash = Hashes().Find(hHash);
  if (!hash || pdwSigLen == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if ((dwFlags & ~CRYPT_NOHASHOID) != 0) return Fail(static_cast<Status>(NTE_BAD_FLAGS));
  std::shared_ptr<const KeyPair> key;
  Status status = hash->context->GetKeyPair(dwKeySpec, &key);
  if (status != kOk) return Fail(status);
  // When ReserveOut ends the call, its answer goes back before the container is finished or the
  // hash closed, so more data can still be added after such a call.
  if (BOOL answer = FALSE_; !ReserveOut(SignatureSize(*key), pbSignature, pdwSigLen, &answer)) return answer;
  // No signature leaves for a key whose container could still go.
  status = hash->context->FinishContainer();
  if (status != kOk) return Fail(status);
  Bytes signature;
  status = Sign(*hash, *key, dwFlags, &signature);
  if (status != kOk) return Fail(status);
  return CopyOut(signature, pbSignature, pdwSigLen);
}

// Removes the handle; a call that has already found the object keeps it alive through its own
// shared pointer.
BOOL CryptDestroyHash(HCRYPTHASH hHash) { return Hashes().Remove(hHash) ? TRUE_ : Fail(ERROR_INVALID_PARAMETER); }

}  // namespace plat
