// Decryption with the token's keys: not offered yet, so no mechanism has
// CKF_DECRYPT and no key CKA_DECRYPT.
#include "pkcs11/Module.h"

using namespace p11;

CK_RV C_DecryptInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE) {
  std::shared_ptr<Session> session;
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  return pMechanism == nullptr ? CKR_ARGUMENTS_BAD : CKR_MECHANISM_INVALID;
}
CK_RV C_Decrypt(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) {
  std::shared_ptr<Session> session;
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  return CKR_OPERATION_NOT_INITIALIZED;
}
CK_RV C_DecryptUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) {
  std::shared_ptr<Session> session;
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  return CKR_OPERATION_NOT_INITIALIZED;
}
CK_RV C_DecryptFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG_PTR) {
  std::shared_ptr<Session> session;
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  return CKR_OPERATION_NOT_INITIALIZED;
}
