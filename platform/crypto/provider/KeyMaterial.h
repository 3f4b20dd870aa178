#pragma once
// The asymmetric keys of the providers (RSA, SM2) and what is done with
// them through OpenSSL: generation, the stored form, signing, the public
// parts.
#include <span>

#include "platform/CryptTypes.h"
#include "platform/Types.h"
#include "platform/crypto/provider/OutBuffer.h"
#include "platform/crypto/provider/Ossl.h"

namespace plat::crypto_provider {

bool IsRsaAlgorithm(ALG_ID algId);
bool IsSm2Algorithm(ALG_ID algId);

struct KeyPair {
  EvpPkey pkey;
  ALG_ID algId = 0;  // CALG_RSA_KEYX, CALG_RSA_SIGN, CALG_SM2_KEYX or CALG_SM2_SIGN
  DWORD bits = 0;
  bool hasPrivate = false;
  bool exportable = false;
};

// A new pair of algId (RSA of the given length, SM2 on its curve).
Status GenerateKeyPair(ALG_ID algId, DWORD bits, KeyPair* out);

// The stored form of a private key: PKCS#8 DER, which keeps SM2 keys SM2.
// Loading is told the key's algorithm, so that OpenSSL need not try every
// decoder it has (that search costs more than the decoding).
Status SavePrivateKey(const EVP_PKEY* pkey, SecretBytes* der);
Status LoadPrivateKey(std::span<const std::uint8_t> der, ALG_ID algId, EvpPkey* out);

// Signature length in octets: the modulus for RSA, 64 for SM2.
std::size_t SignatureSize(const KeyPair& key);
// PKCS#1 v1.5 over a digest, with the DigestInfo of md (none when md is
// null); least significant byte first.
Status SignRsa(const KeyPair& key, const EVP_MD* md, std::span<const std::uint8_t> digest, Bytes* signature);
// SM2 with SM3 and the default distinguishing ID over the message itself;
// r then s, 32 octets each, each least significant byte first.
Status SignSm2(const KeyPair& key, std::span<const std::uint8_t> message, Bytes* signature);

// RSA: DER RSAPublicKey. SM2: the uncompressed point 04 || X || Y.
Status PublicKeyBits(const KeyPair& key, Bytes* out);
// A big-number parameter of the key ("n", "e", "rsa-factor1", ...).
Status GetNumber(const KeyPair& key, const char* name, Bignum* out);

}  // namespace plat::crypto_provider
