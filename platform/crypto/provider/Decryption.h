#pragma once
// Decryption with the private half of a container's key pair, and the key
// pairs that arrive as plaintext inside an envelope.
#include <span>

#include "platform/crypto/provider/KeyMaterial.h"

namespace plat::crypto_provider {

inline constexpr std::size_t kSm2C1Size = 64;  // x and y of the sender's point, no format octet
inline constexpr std::size_t kSm2C3Size = 32;  // the SM3 digest
inline constexpr std::size_t kSm2ScalarSize = 32;

// RSA PKCS#1 v1.5 (block type 2) of one modulus-sized block, most
// significant byte first. NTE_BAD_KEY without a private RSA key,
// NTE_BAD_DATA for a block of another size or bad padding.
Status RsaDecrypt(const KeyPair& key, std::span<const std::uint8_t> block, SecretBytes* message);

// SM2 decryption of C1 || C3 || C2 (GM/T 0003.4 order, raw octets). The
// digest C3 is checked: NTE_BAD_DATA when it does not match, as any other
// layout gives.
Status Sm2Decrypt(const KeyPair& key, std::span<const std::uint8_t> c1c3c2, SecretBytes* message);

// An RSA key pair from DER RSAPrivateKey (PKCS#1); NTE_BAD_DATA when it is none.
Status RsaKeyFromPrivateKeyDer(std::span<const std::uint8_t> der, ALG_ID algId, KeyPair* key);
// An SM2 key pair from its 32-octet private scalar, most significant byte
// first; NTE_BAD_DATA unless 1 <= d < n - 1.
Status Sm2KeyFromScalar(std::span<const std::uint8_t> scalar, ALG_ID algId, KeyPair* key);

}  // namespace plat::crypto_provider
