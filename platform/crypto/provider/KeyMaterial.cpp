/*
 * Makes, stores, loads and signs with the providers' RSA and SM2 keys through OpenSSL. Most
 * functions choose the RSA or SM2 path by the key's ALG_ID; saving asks the OpenSSL key itself.
 * Results are built in locals and handed over at the end, so a call that fails leaves its output
 * as it was. Signatures are turned from OpenSSL's most significant octet first into the platform's
 * reversed order, while PublicKeyBits and the stored form keep OpenSSL's order.
 */
#include "platform/crypto/provider/KeyMaterial.h"

#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <openssl/crypto.h>

#include <algorithm>

#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/crypto/provider/Der.h"

namespace plat::crypto_provider {
namespace {

// The default distinguishing ID of SM2 signatures; OpenSSL 3.0 would use an
// empty one unless told.
constexpr char kSm2DistId[] = "1234567812345678";
// Also the size of the private scalar and of r and s, as the curve has 256 bits.
constexpr std::size_t kSm2CoordinateSize = 32;

const Status kFail = static_cast<Status>(NTE_FAIL);

// The PrivateKeyInfo of an SM2 key as OpenSSL's encoder writes it (version
// 0, id-ecPublicKey with the SM2 curve, an ECPrivateKey without parameters
// and with the public point), built here: the generic encoder costs as
// much as the rest of a request's key handling.
Status SaveSm2PrivateKey(const EVP_PKEY* pkey, SecretBytes* der) {
  // id-ecPublicKey and the SM2 curve, as DER objects.
  static const std::uint8_t kAlgorithm[] = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01,
                                            0x06, 0x08, 0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x82, 0x2D};
  // PrivateKeyInfo carries version 0, the ECPrivateKey inside it version 1.
  static const std::uint8_t kVersion0[] = {0x02, 0x01, 0x00};
  static const std::uint8_t kVersion1[] = {0x02, 0x01, 0x01};
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1) return kFail;
  std::unique_ptr<BIGNUM, OsslFree<BN_clear_free>> priv(raw);
  Bytes scalar(kSm2CoordinateSize);
  // 66 octets: the count of unused bits, then room for 04, X and Y.
  Bytes point(1 + 2 * kSm2CoordinateSize + 1);
  std::size_t pointSize = 0;
  point[0] = 0;  // no unused bits in the public key's bit string
  // A failure is kept in ok instead of returned, so that the cleansing at the end runs on every
  // path from here. The scalar is padded to 32 octets, as a small one would otherwise shorten the
  // encoding.
  bool ok = BN_bn2binpad(priv.get(), scalar.data(), static_cast<int>(scalar.size())) > 0 &&
            EVP_PKEY_get_octet_string_param(pkey, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point.data() + 1,
                                            point.size() - 1, &pointSize) == 1;
  point.resize(1 + pointSize);
  // Built from the inside out. With a 65-octet point, inner is 3 + 34 + 70 = 107 octets and ecKey
  // 109; body is then 3 + 21 + 111 = 135, which takes a two-octet DER length, so the whole is 138.
  Bytes inner(std::begin(kVersion1), std::end(kVersion1));
  AppendDerElement(inner, 0x04, scalar);
  AppendDerElement(inner, 0xA1, DerElement(0x03, point));
  Bytes ecKey = DerElement(0x30, inner);
  Bytes body(std::begin(kVersion0), std::end(kVersion0));
  AppendDerElement(body, 0x30, kAlgorithm);
  AppendDerElement(body, 0x04, ecKey);
  Bytes whole = DerElement(0x30, body);
  if (ok) der->assign(whole.begin(), whole.end());
  // Has to follow the copy into der. The point is left out because it is public.
  for (Bytes* secret : {&scalar, &inner, &ecKey, &body, &whole}) OPENSSL_cleanse(secret->data(), secret->size());
  return ok ? kOk : kFail;
}

}  // namespace

bool IsRsaAlgorithm(ALG_ID algId) { return algId == CALG_RSA_KEYX || algId == CALG_RSA_SIGN; }
bool IsSm2Algorithm(ALG_ID algId) { return algId == CALG_SM2_KEYX || algId == CALG_SM2_SIGN; }

Status GenerateKeyPair(ALG_ID algId, DWORD bits, KeyPair* out) {
  // The length argument is variadic and OpenSSL reads it as size_t, so the cast is required. For
  // SM2 the curve fixes the size and bits is merely recorded.
  EvpPkey pkey(IsSm2Algorithm(algId) ? EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2")
                                     : EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(bits)));
  if (!pkey) return kFail;
  out->pkey = std::move(pkey);
  out->algId = algId;
  out->bits = bits;
  out->hasPrivate = true;
  return kOk;
}

Status SavePrivateKey(const EVP_PKEY* pkey, SecretBytes* der) {
  // The SM2 writer is chosen by the type of the key, as no ALG_ID is passed in.
  if (EVP_PKEY_is_a(pkey, "SM2")) return SaveSm2PrivateKey(pkey, der);
  std::unique_ptr<PKCS8_PRIV_KEY_INFO, OsslFree<PKCS8_PRIV_KEY_INFO_free>> p8(EVP_PKEY2PKCS8(pkey));
  if (!p8) return kFail;
  unsigned char* raw = nullptr;
  int len = i2d_PKCS8_PRIV_KEY_INFO(p8.get(), &raw);
  if (len <= 0) return kFail;
  der->assign(raw, raw + len);
  // The encoder allocated this buffer and it holds the private key, so it is wiped as it is freed.
  OPENSSL_clear_free(raw, static_cast<std::size_t>(len));
  return kOk;
}

Status LoadPrivateKey(std::span<const std::uint8_t> der, ALG_ID algId, EvpPkey* out) {
  EVP_PKEY* raw = nullptr;
  std::unique_ptr<OSSL_DECODER_CTX, OsslFree<OSSL_DECODER_CTX_free>> decoder(OSSL_DECODER_CTX_new_for_pkey(
      &raw, "DER", "PrivateKeyInfo", IsSm2Algorithm(algId) ? "SM2" : "RSA", EVP_PKEY_KEYPAIR, nullptr, nullptr));
  const unsigned char* p = der.data();
  std::size_t left = der.size();
  // Octets left over after the key count as a failure of this decoder.
  if (decoder && OSSL_DECODER_from_data(decoder.get(), &p, &left) == 1 && left == 0) {
    *out = EvpPkey(raw);
    return kOk;
  }
  // The decoder may have made a key and still left octets over; freeing null does nothing.
  EVP_PKEY_free(raw);
  // Whatever the typed decoder did not take, the general one may.
  p = der.data();
  EvpPkey pkey(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size())));
  if (!pkey) return kFail;
  *out = std::move(pkey);
  return kOk;
}

std::size_t SignatureSize(const KeyPair& key) {
  // For SM2 OpenSSL would report the longest DER signature, not the 64 octets of r and s that are
  // handed out.
  return IsSm2Algorithm(key.algId) ? 2 * kSm2CoordinateSize : static_cast<std::size_t>(EVP_PKEY_get_size(key.pkey.get()));
}

Status SignRsa(const KeyPair& key, const EVP_MD* md, std::span<const std::uint8_t> digest, Bytes* signature) {
  EvpPkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.pkey.get(), nullptr));
  std::size_t len = 0;
  // The call with a null buffer only asks for the length. With md set, OpenSSL adds the DigestInfo
  // and wants a digest of exactly that algorithm's size.
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
      (md != nullptr && EVP_PKEY_CTX_set_signature_md(ctx.get(), md) <= 0) ||
      EVP_PKEY_sign(ctx.get(), nullptr, &len, digest.data(), digest.size()) <= 0) {
    return kFail;
  }
  Bytes sig(len);
  if (EVP_PKEY_sign(ctx.get(), sig.data(), &len, digest.data(), digest.size()) <= 0) return kFail;
  // OpenSSL writes the modulus-sized big-endian value; the platform hands it out reversed.
  sig.resize(len);
  std::reverse(sig.begin(), sig.end());
  *signature = std::move(sig);
  return kOk;
}

Status SignSm2(const KeyPair& key, std::span<const std::uint8_t> message, Bytes* signature) {
  // The key context must outlive the digest context that borrows it.
  EvpPkeyCtx pctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.pkey.get(), nullptr));
  EvpMdCtx md(EVP_MD_CTX_new());
  // The ID goes into Z, so it must be set before the signing starts. The size leaves out the
  // terminating zero: 16 octets.
  if (!pctx || !md || EVP_PKEY_CTX_set1_id(pctx.get(), kSm2DistId, sizeof kSm2DistId - 1) <= 0) return kFail;
  // Must precede EVP_DigestSignInit, which would otherwise make a key context of its own, without
  // the ID.
  EVP_MD_CTX_set_pkey_ctx(md.get(), pctx.get());
  std::size_t len = 0;
  if (EVP_DigestSignInit(md.get(), nullptr, EVP_sm3(), nullptr, key.pkey.get()) <= 0 ||
      EVP_DigestSign(md.get(), nullptr, &len, message.data(), message.size()) <= 0) {
    return kFail;
  }
  Bytes der(len);
  // The first call gave an upper bound; this one sets len to the real length, which varies because
  // DER drops leading zeros of r and s. That is why both are parsed and padded to 32 octets again.
  if (EVP_DigestSign(md.get(), der.data(), &len, message.data(), message.size()) <= 0) return kFail;
  const unsigned char* p = der.data();
  EcdsaSig sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(len)));
  if (!sig) return kFail;
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(sig.get(), &r, &s);
  Bytes out(2 * kSm2CoordinateSize);
  if (BN_bn2lebinpad(r, out.data(), kSm2CoordinateSize) < 0 ||
      BN_bn2lebinpad(s, out.data() + kSm2CoordinateSize, kSm2CoordinateSize) < 0) {
    return kFail;
  }
  *signature = std::move(out);
  return kOk;
}

Status PublicKeyBits(const KeyPair& key, Bytes* out) {
  if (IsSm2Algorithm(key.algId)) {
    std::size_t len = 0;
    Bytes point(1 + 2 * kSm2CoordinateSize);
    // Anything but 65 octets is refused, a compressed point of 33 among them; ExportSm2Public
    // relies on this when it reads X and Y.
    if (EVP_PKEY_get_octet_string_param(key.pkey.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &len) <=
            0 ||
        len != point.size()) {
      return kFail;
    }
    *out = std::move(point);
    return kOk;
  }
  unsigned char* raw = nullptr;
  int len = i2d_PublicKey(key.pkey.get(), &raw);
  if (len <= 0) return kFail;
  out->assign(raw, raw + len);
  OPENSSL_free(raw);
  return kOk;
}

Status GetNumber(const KeyPair& key, const char* name, Bignum* out) {
  BIGNUM* bn = nullptr;
  // OpenSSL allocates the number because bn is null, and out then owns it. A name the key does not
  // have fails.
  if (EVP_PKEY_get_bn_param(key.pkey.get(), name, &bn) <= 0) return kFail;
  out->reset(bn);
  return kOk;
}

}  // namespace plat::crypto_provider
