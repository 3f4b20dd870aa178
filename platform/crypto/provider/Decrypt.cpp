// Decryption with session keys and with the private half of RSA exchange keys.
#include <algorithm>
#include <cstring>

#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/crypto/provider/Decryption.h"
#include "platform/crypto/provider/Objects.h"

namespace plat {
namespace {

using namespace crypto_provider;

// The block arrives least significant byte first; the message leaves in
// its own order, in the same buffer.
BOOL DecryptRsa(const KeyPair& pair, BYTE* pbData, DWORD* pdwDataLen) {
  if (pair.algId != CALG_RSA_KEYX) return Fail(static_cast<Status>(NTE_BAD_KEY));
  if (pbData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  SecretBytes block(std::reverse_iterator(pbData + *pdwDataLen), std::reverse_iterator(pbData));
  SecretBytes message;
  Status status = RsaDecrypt(pair, block, &message);
  if (status != kOk) return Fail(status);
  std::memcpy(pbData, message.data(), message.size());
  *pdwDataLen = static_cast<DWORD>(message.size());
  return TRUE_;
}

}  // namespace

BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen) {
  std::shared_ptr<KeyObject> key = Keys().Find(hKey);
  if (!key || pdwDataLen == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // Decryption with a running hash is not offered.
  if (hHash != 0) return Fail(static_cast<Status>(NTE_BAD_HASH));
  if (dwFlags != 0) return Fail(static_cast<Status>(NTE_BAD_FLAGS));
  if (!key->session) return DecryptRsa(*key->pair, pbData, pdwDataLen);
  if (pbData == nullptr && *pdwDataLen != 0) return Fail(ERROR_INVALID_PARAMETER);
  Status status = DecryptSession(*key->session, pbData, pdwDataLen, Final != FALSE_);
  return status == kOk ? TRUE_ : Fail(status);
}

}  // namespace plat
