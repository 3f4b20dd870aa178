#include "platform/crypto/provider/SessionKeys.h"

#include <openssl/rand.h>

#include <algorithm>

#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"

namespace plat::crypto_provider {
namespace {

using EvpCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, OsslFree<EVP_CIPHER_CTX_free>>;

const Status kBadData = static_cast<Status>(NTE_BAD_DATA);
const Status kFail = static_cast<Status>(NTE_FAIL);

void Restart(SessionKey& key) { key.iv.assign(kDes3BlockSize, 0); }

// Removes PKCS#5 padding: 1 to 8 octets, each holding the count.
Status Unpad(const std::uint8_t* data, DWORD* length) {
  if (*length == 0) return kBadData;
  std::uint8_t pad = data[*length - 1];
  if (pad == 0 || pad > kDes3BlockSize || pad > *length) return kBadData;
  for (DWORD i = *length - pad; i < *length; ++i) {
    if (data[i] != pad) return kBadData;
  }
  *length -= pad;
  return kOk;
}

}  // namespace

Status MakeSessionKey(ALG_ID algId, std::span<const std::uint8_t> octets, SessionKey* out) {
  if (algId != CALG_3DES) return static_cast<Status>(NTE_BAD_ALGID);
  if (octets.size() != kDes3KeySize) return kBadData;
  out->algId = algId;
  out->key.assign(octets.begin(), octets.end());
  out->mode = CRYPT_MODE_CBC;
  Restart(*out);
  return kOk;
}

Status GenerateSessionKey(ALG_ID algId, SessionKey* out) {
  SecretBytes octets(kDes3KeySize);
  if (RAND_priv_bytes(octets.data(), static_cast<int>(octets.size())) != 1) return kFail;
  return MakeSessionKey(algId, octets, out);
}

DWORD SessionKeyBits(const SessionKey& key) { return static_cast<DWORD>(key.key.size() * 8); }

Status SetSessionMode(SessionKey& key, DWORD mode) {
  if (mode != CRYPT_MODE_CBC && mode != CRYPT_MODE_ECB) return kBadData;
  key.mode = mode;
  Restart(key);
  return kOk;
}

Status DecryptSession(SessionKey& key, std::uint8_t* data, DWORD* length, bool final) {
  if (*length % kDes3BlockSize != 0 || (final && *length == 0)) {
    Restart(key);
    return kBadData;
  }
  bool cbc = key.mode == CRYPT_MODE_CBC;
  // The chain of the next call starts from this call's last ciphertext block.
  Bytes next;
  if (cbc && *length != 0) next.assign(data + *length - kDes3BlockSize, data + *length);
  EvpCipherCtx ctx(EVP_CIPHER_CTX_new());
  int out = 0;
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), cbc ? EVP_des_ede3_cbc() : EVP_des_ede3_ecb(), nullptr, key.key.data(),
                         cbc ? key.iv.data() : nullptr) <= 0 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) <= 0 ||
      EVP_DecryptUpdate(ctx.get(), data, &out, data, static_cast<int>(*length)) <= 0 ||
      static_cast<DWORD>(out) != *length) {
    Restart(key);
    return kFail;
  }
  if (!final) {
    if (cbc && !next.empty()) key.iv = std::move(next);
    return kOk;
  }
  Restart(key);
  return Unpad(data, length);
}

}  // namespace plat::crypto_provider
