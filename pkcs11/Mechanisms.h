#pragma once
// The mechanisms the token offers: RSA PKCS#1 v1.5 and PSS signatures, raw
// and with the hash computed here, and PKCS#1 v1.5 decryption.
#include <openssl/evp.h>

#include <span>

#include "pkcs11/Pkcs11.h"
#include "platform/CryptTypes.h"

namespace p11 {

// The RSA key sizes our providers hold.
inline constexpr CK_ULONG kMinRsaBits = 512;
inline constexpr CK_ULONG kMaxRsaBits = 16384;
// The least PKCS#1 v1.5 padding: a message is at most the modulus less this.
inline constexpr std::size_t kPkcs1Overhead = 11;

struct HashAlgorithm {
  CK_MECHANISM_TYPE mechanism;  // CKM_SHA256 ...
  CK_RSA_PKCS_MGF_TYPE mgf;     // the MGF1 of the same hash
  plat::ALG_ID algId;
  const EVP_MD* (*md)();
  std::span<const std::uint8_t> digestInfoPrefix;  // DER of the DigestInfo up to the hash value
};

struct Mechanism {
  CK_MECHANISM_TYPE type;
  CK_FLAGS flags;              // CKF_SIGN, CKF_DECRYPT
  const HashAlgorithm* hash;  // hash-and-sign mechanisms; nullptr for the raw ones
  bool pss;
};

std::span<const Mechanism> Mechanisms();
const Mechanism* FindMechanism(CK_MECHANISM_TYPE type);
const HashAlgorithm* FindHash(CK_MECHANISM_TYPE type);

}  // namespace p11
