// PKCS#1 v1.5 decryption with the token's exchange keys, computed by our
// providers (CryptDecrypt). One part only, as the mechanism is defined.
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "pkcs11/KeyAccess.h"
#include "pkcs11/Mechanisms.h"
#include "pkcs11/Module.h"

namespace p11 {
namespace {

// A buffer that is wiped before its memory goes back: it holds a decrypted message.
struct WipedBytes {
  explicit WipedBytes(std::size_t size) : bytes(size) {}
  ~WipedBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
  Bytes bytes;
};

// The decryption under way ends: it has one part only.
CK_RV EndMultiPart(CK_SESSION_HANDLE hSession) {
  std::shared_ptr<Session> session;
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  std::lock_guard lock(session->mutex);
  if (!session->decrypt) return CKR_OPERATION_NOT_INITIALIZED;
  session->decrypt.reset();
  return CKR_FUNCTION_NOT_SUPPORTED;
}

}  // namespace
}  // namespace p11

using namespace p11;

CK_RV C_DecryptInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey) {
  std::shared_ptr<Session> session;
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  if (pMechanism == nullptr) return CKR_ARGUMENTS_BAD;
  std::lock_guard lock(session->mutex);
  if (session->decrypt) return CKR_OPERATION_ACTIVE;
  const Mechanism* mechanism = FindMechanism(pMechanism->mechanism);
  if (mechanism == nullptr || (mechanism->flags & CKF_DECRYPT) == 0) return CKR_MECHANISM_INVALID;
  if (pMechanism->pParameter != nullptr || pMechanism->ulParameterLen != 0) return CKR_MECHANISM_PARAM_INVALID;
  std::shared_ptr<const TokenObject> object;
  if (CK_RV rv = FindKeyObject(hKey, CKA_DECRYPT, &object); rv != CKR_OK) return rv;
  auto op = std::make_unique<KeyOperation>();
  op->mechanism = mechanism;
  op->modulusBytes = object->modulusBytes;
  if (CK_RV rv = OpenKey(*object->key, &op->provider, &op->key); rv != CKR_OK) return rv;
  session->decrypt = std::move(op);
  return CKR_OK;
}

CK_RV C_Decrypt(CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedData, CK_ULONG ulEncryptedDataLen, CK_BYTE_PTR pData,
                CK_ULONG_PTR pulDataLen) {
  std::shared_ptr<Session> session;
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  std::lock_guard lock(session->mutex);
  if (!session->decrypt) return CKR_OPERATION_NOT_INITIALIZED;
  // Every outcome but the length answers ends the operation.
  std::unique_ptr<KeyOperation> op = std::move(session->decrypt);
  if (pEncryptedData == nullptr || pulDataLen == nullptr) return CKR_ARGUMENTS_BAD;
  if (ulEncryptedDataLen != op->modulusBytes) return CKR_ENCRYPTED_DATA_LEN_RANGE;
  if (pData == nullptr) {
    *pulDataLen = op->modulusBytes - kPkcs1Overhead;  // enough for any message
    session->decrypt = std::move(op);
    return CKR_OK;
  }
  // The provider takes the block least significant byte first, in place.
  WipedBytes block(op->modulusBytes);
  std::reverse_copy(pEncryptedData, pEncryptedData + ulEncryptedDataLen, block.bytes.begin());
  plat::DWORD length = static_cast<plat::DWORD>(block.bytes.size());
  if (!plat::CryptDecrypt(op->key.get(), 0, plat::TRUE_, 0, block.bytes.data(), &length)) return CKR_ENCRYPTED_DATA_INVALID;
  if (*pulDataLen < length) {
    *pulDataLen = length;
    session->decrypt = std::move(op);
    return CKR_BUFFER_TOO_SMALL;
  }
  if (length != 0) std::memcpy(pData, block.bytes.data(), length);
  *pulDataLen = length;
  return CKR_OK;
}

CK_RV C_DecryptUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) {
  return EndMultiPart(hSession);
}

CK_RV C_DecryptFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG_PTR) { return EndMultiPart(hSession); }
