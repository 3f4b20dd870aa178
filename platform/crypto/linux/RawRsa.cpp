// RSA signatures over caller-encoded input, for the PKCS#11 module.
#include "platform/RawRsa.h"

#include <openssl/rsa.h>

#include <algorithm>

#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/crypto/provider/Objects.h"

namespace plat {
namespace {

using namespace crypto_provider;

// PSS signatures are offered with the SHA-2 digests only.
const EVP_MD* PssDigest(ALG_ID algId) {
  // Any other digest id yields nullptr, which SignPss reports as NTE_BAD_ALGID.
  return algId == CALG_SHA_256 || algId == CALG_SHA_384 || algId == CALG_SHA_512 ? DigestFor(algId) : nullptr;
}

// Signs a finished hash: the same digest serves the signature and MGF1, and the salt length is the
// caller's. The signature is handed over only on success, in OpenSSL's order, most significant
// byte first.
Status SignPss(const KeyPair& key, const VARNEL_RSA_PSS_PARA& pss, std::span<const std::uint8_t> hash,
               Bytes* signature) {
  const EVP_MD* md = PssDigest(pss.aiHash);
  if (md == nullptr) return static_cast<Status>(NTE_BAD_ALGID);
  // The hash must be exactly one digest long and the salt no longer than that: for SHA-256, 32
  // octets and a salt of 0 to 32.
  if (hash.size() != static_cast<std::size_t>(EVP_MD_get_size(md)) || pss.cbSalt > hash.size()) {
    return static_cast<Status>(NTE_BAD_DATA);
  }
  EvpPkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.pkey.get(), nullptr));
  std::size_t len = 0;
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PSS_PADDING) <= 0 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), md) <= 0 || EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), md) <= 0 ||
      EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), static_cast<int>(pss.cbSalt)) <= 0 ||
      EVP_PKEY_sign(ctx.get(), nullptr, &len, hash.data(), hash.size()) <= 0) {
    return static_cast<Status>(NTE_FAIL);
  }
  // The sizing call gives an upper bound; the real call sets len to what it wrote, hence the
  // resize.
  Bytes sig(len);
  if (EVP_PKEY_sign(ctx.get(), sig.data(), &len, hash.data(), hash.size()) <= 0) {
    return static_cast<Status>(NTE_FAIL);
  }
  sig.resize(len);
  *signature = std::move(sig);
  return kOk;
}

}  // namespace

BOOL VarnelRsaSignRaw(HCRYPTKEY hKey, const VARNEL_RSA_PSS_PARA* pPss, const BYTE* pbInput, DWORD cbInput,
                      BYTE* pbSignature, DWORD* pcbSignature) {
  std::shared_ptr<KeyObject> key = Keys().Find(hKey);
  // A null input pointer passes only with a length of zero.
  if (!key || pcbSignature == nullptr || (pbInput == nullptr && cbInput != 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // A session key signs nothing.
  if (!key->pair) return Fail(static_cast<Status>(NTE_BAD_KEY));
  const KeyPair& pair = *key->pair;
  if (!IsRsaAlgorithm(pair.algId) || !pair.hasPrivate) return Fail(static_cast<Status>(NTE_BAD_KEY));
  // Size queries and short buffers are answered here, before the private key is used.
  if (BOOL answer = FALSE_; !ReserveOut(SignatureSize(pair), pbSignature, pcbSignature, &answer)) return answer;
  std::span<const std::uint8_t> input(pbInput, cbInput);
  Bytes signature;
  Status status = kOk;
  if (pPss != nullptr) {
    status = SignPss(pair, *pPss, input, &signature);
  } else {
    // Without a digest, the providers' PKCS#1 signer pads the input as it
    // stands; it hands the result out reversed, as CryptSignHashW does.
    status = SignRsa(pair, nullptr, input, &signature);
    // Turned back so that both branches return the most significant byte first; after a failure
    // the status check below discards the result.
    std::reverse(signature.begin(), signature.end());
  }
  if (status != kOk) return Fail(status);
  return CopyOut(signature, pbSignature, pcbSignature);
}

}  // namespace plat
