#pragma once
// Session keys (3DES): made or imported in a context, never stored in a
// container, and used for decryption in the key's mode.
#include <span>

#include "platform/CryptTypes.h"
#include "platform/Types.h"
#include "platform/crypto/provider/OutBuffer.h"
#include "platform/crypto/provider/Ossl.h"

namespace plat::crypto_provider {

inline constexpr std::size_t kDes3KeySize = 24;
inline constexpr std::size_t kDes3BlockSize = 8;

struct SessionKey {
  ALG_ID algId = 0;
  SecretBytes key;
  DWORD mode = 0;  // KP_MODE; CRYPT_MODE_CBC from the start, as on the platform
  Bytes iv;        // the chaining value of a decryption in progress (CBC)
};

// A new random key of algId; NTE_BAD_ALGID for an algorithm we do not offer.
Status GenerateSessionKey(ALG_ID algId, SessionKey* out);
// The key from its plaintext octets; NTE_BAD_DATA when the length is not the algorithm's.
Status MakeSessionKey(ALG_ID algId, std::span<const std::uint8_t> octets, SessionKey* out);
// The key length in bits, as KP_KEYLEN gives it.
DWORD SessionKeyBits(const SessionKey& key);
// NTE_BAD_DATA for a mode we do not offer.
Status SetSessionMode(SessionKey& key, DWORD mode);

// Decrypts *length octets of data in place. Without final the blocks are
// plain ciphertext and a CBC chain goes on with the next call; with final
// the PKCS#5 padding is checked and dropped from *length, and the key is
// ready for a new message. NTE_BAD_DATA for a length that is not whole
// blocks or bad padding, and the chain starts again.
Status DecryptSession(SessionKey& key, std::uint8_t* data, DWORD* length, bool final);

}  // namespace plat::crypto_provider
