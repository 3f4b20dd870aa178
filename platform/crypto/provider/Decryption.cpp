/*
 * Recovers plaintext with the private half of an RSA or SM2 pair, and turns recovered key octets
 * into new pairs. RsaDecrypt and Sm2Decrypt check the key and the input size, set up an OpenSSL
 * context and end in the shared Decrypt; the SM2 path first rebuilds the raw C1, C3 and C2 pieces
 * as DER. Sm2KeyFromScalar and RsaKeyFromPrivateKeyDer take such plaintext and fill the KeyPair
 * only once the key has been built. No state is kept between calls.
 */
#include "platform/crypto/provider/Decryption.h"

#include <openssl/core_names.h>
#include <openssl/obj_mac.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>

#include "platform/ErrorCodes.h"
#include "platform/crypto/provider/Der.h"

namespace plat::crypto_provider {
namespace {

using EcGroup = std::unique_ptr<EC_GROUP, OsslFree<EC_GROUP_free>>;
using EcPoint = std::unique_ptr<EC_POINT, OsslFree<EC_POINT_free>>;
using BnCtx = std::unique_ptr<BN_CTX, OsslFree<BN_CTX_free>>;

const Status kFail = static_cast<Status>(NTE_FAIL);
const Status kBadData = static_cast<Status>(NTE_BAD_DATA);
const Status kBadKey = static_cast<Status>(NTE_BAD_KEY);

// The DER INTEGER of an unsigned big-endian number.
void AppendUnsigned(Bytes& out, std::span<const std::uint8_t> number) {
  // Leading zeros go, since DER wants the shortest form, and a 0x00 comes back when the top bit
  // would make the number negative: 00 8F becomes 8F and then 00 8F, while all zeros end as a
  // single 00.
  auto first = std::find_if(number.begin(), number.end(), [](std::uint8_t b) { return b != 0; });
  Bytes content(first, number.end());
  if (content.empty() || (content[0] & 0x80) != 0) content.insert(content.begin(), 0x00);
  AppendDerElement(out, 0x02, content);
}

Status Decrypt(EVP_PKEY_CTX* ctx, std::span<const std::uint8_t> in, SecretBytes* message) {
  std::size_t len = 0;
  // The first call gives only an upper bound for the length; the second sets the real one, hence
  // the resize.
  if (EVP_PKEY_decrypt(ctx, nullptr, &len, in.data(), in.size()) <= 0) return kBadData;
  SecretBytes out(len);
  if (EVP_PKEY_decrypt(ctx, out.data(), &len, in.data(), in.size()) <= 0) return kBadData;
  out.resize(len);
  *message = std::move(out);
  return kOk;
}

}  // namespace

Status RsaDecrypt(const KeyPair& key, std::span<const std::uint8_t> block, SecretBytes* message) {
  if (!IsRsaAlgorithm(key.algId) || !key.hasPrivate) return kBadKey;
  if (block.size() != static_cast<std::size_t>(EVP_PKEY_get_size(key.pkey.get()))) return kBadData;
  EvpPkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.pkey.get(), nullptr));
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
    return kFail;
  }
  return Decrypt(ctx.get(), block, message);
}

Status Sm2Decrypt(const KeyPair& key, std::span<const std::uint8_t> c1c3c2, SecretBytes* message) {
  if (!IsSm2Algorithm(key.algId) || !key.hasPrivate) return kBadKey;
  // C2 must hold at least one octet: 64 + 32 = 96 is refused, 97 is the shortest input.
  if (c1c3c2.size() <= kSm2C1Size + kSm2C3Size) return kBadData;
  // OpenSSL reads SM2 ciphertexts as SEQUENCE { x, y, C3, C2 }.
  Bytes fields;
  AppendUnsigned(fields, c1c3c2.subspan(0, kSm2C1Size / 2));
  AppendUnsigned(fields, c1c3c2.subspan(kSm2C1Size / 2, kSm2C1Size / 2));
  AppendDerElement(fields, 0x04, c1c3c2.subspan(kSm2C1Size, kSm2C3Size));
  AppendDerElement(fields, 0x04, c1c3c2.subspan(kSm2C1Size + kSm2C3Size));
  Bytes der = DerElement(0x30, fields);
  EvpPkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.pkey.get(), nullptr));
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0) return kFail;
  return Decrypt(ctx.get(), der, message);
}

Status RsaKeyFromPrivateKeyDer(std::span<const std::uint8_t> der, ALG_ID algId, KeyPair* key) {
  const unsigned char* p = der.data();
  EvpPkey pkey(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
  // d2i_PrivateKey moves p past what it read, so octets left after the key make the input invalid.
  if (!pkey || p != der.data() + der.size()) return kBadData;
  key->bits = static_cast<DWORD>(EVP_PKEY_get_bits(pkey.get()));
  key->pkey = std::move(pkey);
  key->algId = algId;
  key->hasPrivate = true;
  return kOk;
}

Status Sm2KeyFromScalar(std::span<const std::uint8_t> scalar, ALG_ID algId, KeyPair* key) {
  if (scalar.size() != kSm2ScalarSize) return kBadData;
  EcGroup group(EC_GROUP_new_by_curve_name(NID_sm2));
  BnCtx bnCtx(BN_CTX_new());
  Bignum d(BN_bin2bn(scalar.data(), static_cast<int>(scalar.size()), nullptr));
  Bignum limit(BN_new());
  if (!group || !bnCtx || !d || !limit || !BN_copy(limit.get(), EC_GROUP_get0_order(group.get())) ||
      !BN_sub_word(limit.get(), 1)) {
    return kFail;
  }
  // limit is n - 1, so d = n - 1 is refused too: SM2 signing inverts 1 + d modulo n, which would
  // be zero there.
  if (BN_is_zero(d.get()) || BN_cmp(d.get(), limit.get()) >= 0) return kBadData;
  EcPoint point(EC_POINT_new(group.get()));
  // Format octet 04, then x and y: 1 + 2 * 32 = 65 octets.
  Bytes pub(1 + 2 * kSm2ScalarSize);
  if (!point || !EC_POINT_mul(group.get(), point.get(), d.get(), nullptr, nullptr, bnCtx.get()) ||
      EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, pub.data(), pub.size(),
                         bnCtx.get()) != pub.size()) {
    return kFail;
  }
  ParamBld bld(OSSL_PARAM_BLD_new());
  if (!bld || OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0) <= 0 ||
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()) <= 0 ||
      OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size()) <= 0) {
    return kFail;
  }
  // The builder keeps references to d and pub until this call copies them, so both must live up to
  // here.
  Params params(OSSL_PARAM_BLD_to_param(bld.get()));
  EvpPkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr));
  EVP_PKEY* raw = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_KEYPAIR, params.get()) <= 0) {
    return kFail;
  }
  key->pkey.reset(raw);
  key->algId = algId;
  key->bits = 256;
  key->hasPrivate = true;
  return kOk;
}

}  // namespace plat::crypto_provider
