/*
 * Translates RSA and SM2 keys between OpenSSL's form and the providers' key blobs. An import
 * starts with ReadBlobHeader; the algorithm in that header then picks the RSA or the SM2 reader,
 * which checks the length, collects the numbers in an OpenSSL parameter builder and lets FromData
 * make the key. An export goes the other way, appending header and numbers to a local buffer that
 * is moved to the caller only once it is complete. Sizes come from the bit length alone, so reader
 * and writer must use the same size functions.
 */
#include "platform/crypto/provider/KeyBlobs.h"

#include <openssl/core_names.h>

#include <algorithm>
#include <array>

#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"

namespace plat::crypto_provider {
namespace {

const Status kFail = static_cast<Status>(NTE_FAIL);
const Status kBadData = static_cast<Status>(NTE_BAD_DATA);

constexpr std::size_t kRsaPubKeySize = 12;  // magic, bitlen, pubexp
constexpr DWORD kSm2Bits = 256;
constexpr std::size_t kSm2Coordinate = 32;
constexpr std::size_t kSm2Field = 64;
// 8 octets of header, 4 of bit length and two fields of 64: 140.
constexpr std::size_t kSm2BlobSize = kBlobHeaderSize + 4 + 2 * kSm2Field;

// The append functions are templates so that the same code fills Bytes for public blobs and
// SecretBytes for private ones. Least significant octet first: 256 becomes 00 01 00 00.
template <class Buffer>
void AppendDword(Buffer& out, DWORD v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

template <class Buffer>
void AppendHeader(Buffer& out, BYTE type, ALG_ID algId) {
  out.push_back(type);
  out.push_back(CUR_BLOB_VERSION);
  out.push_back(0);
  out.push_back(0);
  AppendDword(out, algId);
}

// Appends a number as exactly size octets, least significant first.
template <class Buffer>
Status AppendNumber(Buffer& out, const BIGNUM* bn, std::size_t size) {
  std::size_t at = out.size();
  out.resize(at + size);
  // A shorter number is padded with zeros at its most significant end; one that needs more than
  // size octets gives a negative result and fails.
  return BN_bn2lebinpad(bn, out.data() + at, static_cast<int>(size)) < 0 ? kFail : kOk;
}

// In size_t: a bit length near the top of DWORD must not wrap to a short blob.
std::size_t RsaModulusSize(DWORD bits) { return (std::size_t{bits} + 7) / 8; }
// Half a modulus, rounded up to whole octets: 2048 bits give 128, and 1025 bits give 65 beside a
// modulus of 129.
std::size_t RsaHalfSize(DWORD bits) { return (std::size_t{bits} + 15) / 16; }

// The RSA parameters in the order of the private blob, after the modulus.
constexpr std::array<const char*, 6> kRsaPrivateParts = {
    OSSL_PKEY_PARAM_RSA_FACTOR1,  OSSL_PKEY_PARAM_RSA_FACTOR2,     OSSL_PKEY_PARAM_RSA_EXPONENT1,
    OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, OSSL_PKEY_PARAM_RSA_D};

// The last entry, the private exponent, is as long as the modulus, the five before it half as
// long. For 2048 bits that is 5 * 128 + 256 = 896 octets.
std::size_t RsaPrivatePartSize(std::size_t index, DWORD bits) {
  return index == kRsaPrivateParts.size() - 1 ? RsaModulusSize(bits) : RsaHalfSize(bits);
}

template <class Buffer>
Status AppendRsaHeader(Buffer& out, const KeyPair& key, BYTE type, DWORD magic) {
  Bignum n;
  Bignum e;
  // The blob has a DWORD for the public exponent, so a key whose exponent needs more than 32 bits
  // cannot be exported.
  if (GetNumber(key, OSSL_PKEY_PARAM_RSA_N, &n) != kOk || GetNumber(key, OSSL_PKEY_PARAM_RSA_E, &e) != kOk ||
      BN_num_bits(e.get()) > 32) {
    return kFail;
  }
  AppendHeader(out, type, key.algId);
  AppendDword(out, magic);
  AppendDword(out, key.bits);
  AppendDword(out, static_cast<DWORD>(BN_get_word(e.get())));
  return AppendNumber(out, n.get(), RsaModulusSize(key.bits));
}

// The key the built parameters describe becomes *key; *key is untouched
// when OpenSSL refuses them.
Status FromData(const char* keyType, bool withPrivate, OSSL_PARAM_BLD* bld, ALG_ID algId, DWORD bits,
                KeyPair* key) {
  Params params(OSSL_PARAM_BLD_to_param(bld));
  EvpPkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, keyType, nullptr));
  EVP_PKEY* raw = nullptr;
  int selection = withPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, selection, params.get()) <= 0) {
    return kBadData;
  }
  // Frees the key that was there before. The exportable flag is not set here and stays as the
  // caller has it.
  key->pkey.reset(raw);
  key->algId = algId;
  key->bits = bits;
  key->hasPrivate = withPrivate;
  return kOk;
}

// RSA from a blob that starts with BLOBHEADER and RSAPUBKEY; with
// withPrivate the numbers after the modulus are read too.
Status ImportRsa(std::span<const std::uint8_t> blob, const BlobHeader& header, DWORD magic, bool withPrivate,
                 KeyPair* key) {
  // The length check comes first because the magic, bit length and exponent are read from these 12
  // octets next.
  if (!IsRsaAlgorithm(header.aiKeyAlg) || blob.size() < kBlobHeaderSize + kRsaPubKeySize) return kBadData;
  const std::uint8_t* p = blob.data() + kBlobHeaderSize;
  DWORD bits = ReadDword(p + 4);
  DWORD exponent = ReadDword(p + 8);
  // For 1024 bits a public blob needs 8 + 12 + 128 = 148 octets, a private one 5 * 64 + 128 more,
  // 596. A longer blob is accepted and its tail is not read.
  std::size_t need = kBlobHeaderSize + kRsaPubKeySize + RsaModulusSize(bits);
  if (withPrivate) {
    for (std::size_t i = 0; i < kRsaPrivateParts.size(); ++i) need += RsaPrivatePartSize(i, bits);
  }
  if (ReadDword(p) != magic || bits == 0 || blob.size() < need) return kBadData;
  p += kRsaPubKeySize;

  ParamBld bld(OSSL_PARAM_BLD_new());
  // The builder keeps pointers to the numbers pushed, not copies, so this vector and e must live
  // until FromData has turned the builder into parameters.
  std::vector<Bignum> numbers;
  auto push = [&](const char* name, std::size_t size) {
    // The cast cannot overflow: the greatest DWORD bit length gives 2^29 octets. Each call moves p
    // past its number, so the calls must follow the order of the blob.
    numbers.emplace_back(BN_lebin2bn(p, static_cast<int>(size), nullptr));
    p += size;
    return numbers.back() && OSSL_PARAM_BLD_push_BN(bld.get(), name, numbers.back().get()) > 0;
  };
  Bignum e(BN_new());
  bool ok = bld && e && BN_set_word(e.get(), exponent) > 0 &&
            OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) > 0 &&
            push(OSSL_PKEY_PARAM_RSA_N, RsaModulusSize(bits));
  // Stops at the first part that fails.
  for (std::size_t i = 0; ok && withPrivate && i < kRsaPrivateParts.size(); ++i) {
    ok = push(kRsaPrivateParts[i], RsaPrivatePartSize(i, bits));
  }
  if (!ok) return kFail;
  return FromData("RSA", withPrivate, bld.get(), header.aiKeyAlg, bits, key);
}

Status ImportSm2Public(std::span<const std::uint8_t> blob, const BlobHeader& header, KeyPair* key) {
  // The longest read below ends inside these 140 octets, so one length check covers both
  // coordinates.
  if (blob.size() < kSm2BlobSize || ReadDword(blob.data() + kBlobHeaderSize) != kSm2Bits) return kBadData;
  // OpenSSL takes the uncompressed point, 04 then X then Y, most significant octet first. X is
  // read from octets 12 to 43 of the blob and Y from 76 to 107, each backwards; the other half of
  // each field is ignored.
  Bytes point{0x04};
  for (std::size_t field = 0; field < 2; ++field) {
    const std::uint8_t* coordinate = blob.data() + kBlobHeaderSize + 4 + field * kSm2Field;
    point.insert(point.end(), std::reverse_iterator(coordinate + kSm2Coordinate), std::reverse_iterator(coordinate));
  }
  ParamBld bld(OSSL_PARAM_BLD_new());
  if (!bld || OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0) <= 0 ||
      OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) <= 0) {
    return kFail;
  }
  return FromData("SM2", false, bld.get(), header.aiKeyAlg, kSm2Bits, key);
}

Status ExportSm2Public(const KeyPair& key, Bytes* blob) {
  Bytes point;
  if (PublicKeyBits(key, &point) != kOk) return kFail;
  Bytes out;
  AppendHeader(out, PUBLICKEYBLOB, key.algId);
  AppendDword(out, kSm2Bits);
  for (std::size_t field = 0; field < 2; ++field) {
    // Skips the leading 04. PublicKeyBits has made sure the point is 65 octets long, so X at 1 and
    // Y at 33 need no check here.
    const std::uint8_t* coordinate = point.data() + 1 + field * kSm2Coordinate;
    out.insert(out.end(), std::reverse_iterator(coordinate + kSm2Coordinate), std::reverse_iterator(coordinate));
    out.resize(out.size() + kSm2Field - kSm2Coordinate, 0);
  }
  *blob = std::move(out);
  return kOk;
}

}  // namespace

DWORD ReadDword(const std::uint8_t* p) {
  // Read octet by octet, so p needs no alignment and the host's byte order does not matter. The
  // casts come before the shifts so that a high top octet is not shifted into a sign bit.
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

bool ReadBlobHeader(std::span<const std::uint8_t> blob, BlobHeader* header) {
  // Length is the one thing checked; type and version are handed on as found, for the caller to
  // judge.
  if (blob.size() < kBlobHeaderSize) return false;
  header->bType = blob[0];
  header->bVersion = blob[1];
  header->reserved = static_cast<WORD>(blob[2] | blob[3] << 8);
  header->aiKeyAlg = ReadDword(blob.data() + 4);
  return true;
}

Status ExportPublicKeyBlob(const KeyPair& key, Bytes* blob) {
  if (IsSm2Algorithm(key.algId)) return ExportSm2Public(key, blob);
  Bytes out;
  if (AppendRsaHeader(out, key, PUBLICKEYBLOB, RSA1_MAGIC) != kOk) return kFail;
  *blob = std::move(out);
  return kOk;
}

Status ExportPrivateKeyBlob(const KeyPair& key, SecretBytes* blob) {
  SecretBytes out;
  if (AppendRsaHeader(out, key, PRIVATEKEYBLOB, RSA2_MAGIC) != kOk) return kFail;
  for (std::size_t i = 0; i < kRsaPrivateParts.size(); ++i) {
    Bignum part;
    // Each factor, exponent and the coefficient must be present: a key that OpenSSL holds without
    // them cannot be exported.
    if (GetNumber(key, kRsaPrivateParts[i], &part) != kOk ||
        AppendNumber(out, part.get(), RsaPrivatePartSize(i, key.bits)) != kOk) {
      return kFail;
    }
  }
  *blob = std::move(out);
  return kOk;
}

Status ImportPublicKeyBlob(std::span<const std::uint8_t> blob, const BlobHeader& header, KeyPair* key) {
  if (IsSm2Algorithm(header.aiKeyAlg)) return ImportSm2Public(blob, header, key);
  return ImportRsa(blob, header, RSA1_MAGIC, false, key);
}

Status ImportPrivateKeyBlob(std::span<const std::uint8_t> blob, const BlobHeader& header, KeyPair* key) {
  // An SM2 algorithm in the header ends in NTE_BAD_DATA, since ImportRsa accepts RSA algorithms
  // only.
  return ImportRsa(blob, header, RSA2_MAGIC, true, key);
}

}  // namespace plat::crypto_provider
