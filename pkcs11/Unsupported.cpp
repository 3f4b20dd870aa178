// The entry points of functions the token does not offer: it holds no
// session objects, changes nothing in the stores, and computes nothing but
// its keys' signatures and decryptions. Each still checks what the standard
// has it check first.
#include "pkcs11/Module.h"

using namespace p11;

namespace {

// Gives the session's own error precedence over rv. The caller works out rv before the lookup
// runs, but it is returned only once the handle has proved good: C_EncryptInit with a bad session
// and a null mechanism reports the session error, not CKR_ARGUMENTS_BAD. Callers pass a fixed
// failure code, so no function built on this can return CKR_OK.
CK_RV SessionThen(CK_SESSION_HANDLE hSession, CK_RV rv) {
  std::shared_ptr<Session> session;
  // The code from FindSession goes back unchanged, so the caller learns why the handle was
  // refused. The session itself is not used further; the shared pointer only holds it until the
  // return.
  if (CK_RV found = Module::Instance().FindSession(hSession, &session); found != CKR_OK) return found;
  return rv;
}

// Our objects can be neither changed nor destroyed.
CK_RV ProhibitedOnObject(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject) {
  // The session is checked before the object, so a call with both handles bad reports the session.
  // Only an object handle that resolves gets CKR_ACTION_PROHIBITED; an unknown one gets
  // CKR_OBJECT_HANDLE_INVALID.
  std::shared_ptr<Session> session;
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  return Module::Instance().Object(hObject) ? CKR_ACTION_PROHIBITED : CKR_OBJECT_HANDLE_INVALID;
}

}  // namespace

// Takes no session, so the module's initialization is checked directly, and before the slot: an
// uninitialized module reports that even for a wrong slotID. The PIN and label are not read.
CK_RV C_InitToken(CK_SLOT_ID slotID, CK_UTF8CHAR_PTR, CK_ULONG, CK_UTF8CHAR_PTR) {
  if (CK_RV rv = Module::Instance().CheckInitialized(); rv != CKR_OK) return rv;
  return slotID == kSlotId ? CKR_FUNCTION_NOT_SUPPORTED : CKR_SLOT_ID_INVALID;
}
// The PIN pointer and its length are not looked at, so a null PIN gets the same answer as a real
// one.
CK_RV C_InitPIN(CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR, CK_ULONG) {
  return SessionThen(hSession, CKR_FUNCTION_NOT_SUPPORTED);
}
CK_RV C_SetPIN(CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR, CK_ULONG, CK_UTF8CHAR_PTR, CK_ULONG) {
  return SessionThen(hSession, CKR_FUNCTION_NOT_SUPPORTED);
}
// Nothing is written through the length pointer, so a size query fails as well and the caller's
// variable keeps its old value.
CK_RV C_GetOperationState(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG_PTR) {
  return SessionThen(hSession, CKR_FUNCTION_NOT_SUPPORTED);
}
CK_RV C_SetOperationState(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG, CK_OBJECT_HANDLE, CK_OBJECT_HANDLE) {
  return SessionThen(hSession, CKR_FUNCTION_NOT_SUPPORTED);
}
// The template is not examined: a malformed one gets the same answer as a good one, and no handle
// is written.
CK_RV C_CreateObject(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR) {
  return SessionThen(hSession, CKR_FUNCTION_NOT_SUPPORTED);
}
// Copying is refused on the strength of the source object alone; the template is not read and no
// new handle is written.
CK_RV C_CopyObject(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR, CK_ULONG,
                   CK_OBJECT_HANDLE_PTR) {
  return ProhibitedOnObject(hSession, hObject);
}
CK_RV C_DestroyObject(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject) {
  return ProhibitedOnObject(hSession, hObject);
}
CK_RV C_SetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR, CK_ULONG) {
  return ProhibitedOnObject(hSession, hObject);
}
CK_RV C_GetObjectSize(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ULONG_PTR pulSize) {
  std::shared_ptr<Session> session;
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  // Tested after the session and before the object: a null pulSize with an unknown object handle
  // gives CKR_ARGUMENTS_BAD.
  if (pulSize == nullptr) return CKR_ARGUMENTS_BAD;
  // A known object gives CKR_FUNCTION_NOT_SUPPORTED, not the CKR_ACTION_PROHIBITED of the changing
  // calls, since asking for a size alters nothing. *pulSize stays as it was.
  return Module::Instance().Object(hObject) ? CKR_FUNCTION_NOT_SUPPORTED : CKR_OBJECT_HANDLE_INVALID;
}

// Only the pointer is tested, not the mechanism type behind it, so every non-null mechanism is
// refused alike. The key handle is not looked up either: a bad one still yields
// CKR_MECHANISM_INVALID.
CK_RV C_EncryptInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE) {
  return SessionThen(hSession, pMechanism == nullptr ? CKR_ARGUMENTS_BAD : CKR_MECHANISM_INVALID);
}
// C_EncryptInit cannot succeed, so no session ever has an encryption under way and the answer can
// be constant. A length query with a null output buffer gets it too.
CK_RV C_Encrypt(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) {
  return SessionThen(hSession, CKR_OPERATION_NOT_INITIALIZED);
}
CK_RV C_EncryptUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) {
  return SessionThen(hSession, CKR_OPERATION_NOT_INITIALIZED);
}
CK_RV C_EncryptFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG_PTR) {
  return SessionThen(hSession, CKR_OPERATION_NOT_INITIALIZED);
}
CK_RV C_DigestInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism) {
  return SessionThen(hSession, pMechanism == nullptr ? CKR_ARGUMENTS_BAD : CKR_MECHANISM_INVALID);
}
CK_RV C_Digest(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) {
  return SessionThen(hSession, CKR_OPERATION_NOT_INITIALIZED);
}
CK_RV C_DigestUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG) {
  return SessionThen(hSession, CKR_OPERATION_NOT_INITIALIZED);
}
// The key handle is not resolved, because without a running digest its validity makes no
// difference.
CK_RV C_DigestKey(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE) {
  return SessionThen(hSession, CKR_OPERATION_NOT_INITIALIZED);
}
CK_RV C_DigestFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG_PTR) {
  return SessionThen(hSession, CKR_OPERATION_NOT_INITIALIZED);
}
CK_RV C_SignRecoverInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE) {
  return SessionThen(hSession, pMechanism == nullptr ? CKR_ARGUMENTS_BAD : CKR_MECHANISM_INVALID);
}
// Independent of any ordinary signature the session may have started: recovery would need its own
// C_SignRecoverInit, which always fails.
CK_RV C_SignRecover(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) {
  return SessionThen(hSession, CKR_OPERATION_NOT_INITIALIZED);
}
CK_RV C_VerifyInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE) {
  return SessionThen(hSession, pMechanism == nullptr ? CKR_ARGUMENTS_BAD : CKR_MECHANISM_INVALID);
}
CK_RV C_Verify(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG) {
  return SessionThen(hSession, CKR_OPERATION_NOT_INITIALIZED);
}
CK_RV C_VerifyUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG) {
  return SessionThen(hSession, CKR_OPERATION_NOT_INITIALIZED);
}
CK_RV C_VerifyFinal(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG) {
  return SessionThen(hSession, CKR_OPERATION_NOT_INITIALIZED);
}
CK_RV C_VerifyRecoverInit(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE) {
  return SessionThen(hSession, pMechanism == nullptr ? CKR_ARGUMENTS_BAD : CKR_MECHANISM_INVALID);
}
CK_RV C_VerifyRecover(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) {
  return SessionThen(hSession, CKR_OPERATION_NOT_INITIALIZED);
}
// Needs a digest and an encryption both running, and neither can be started here.
CK_RV C_DigestEncryptUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) {
  return SessionThen(hSession, CKR_OPERATION_NOT_INITIALIZED);
}
// The digest half can never be running, so this fails even while the session has a decryption
// active. Nothing here touches that decryption's state.
CK_RV C_DecryptDigestUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) {
  return SessionThen(hSession, CKR_OPERATION_NOT_INITIALIZED);
}
// As with the digest pairing, a signature in progress is not enough: the encryption half cannot
// exist.
CK_RV C_SignEncryptUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) {
  return SessionThen(hSession, CKR_OPERATION_NOT_INITIALIZED);
}
CK_RV C_DecryptVerifyUpdate(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) {
  return SessionThen(hSession, CKR_OPERATION_NOT_INITIALIZED);
}
CK_RV C_GenerateKey(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_ATTRIBUTE_PTR, CK_ULONG,
                    CK_OBJECT_HANDLE_PTR) {
  return SessionThen(hSession, pMechanism == nullptr ? CKR_ARGUMENTS_BAD : CKR_MECHANISM_INVALID);
}
// Neither template is read and neither key handle is written, so callers must not use those two
// outputs after the call.
CK_RV C_GenerateKeyPair(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_ATTRIBUTE_PTR, CK_ULONG,
                        CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR, CK_OBJECT_HANDLE_PTR) {
  return SessionThen(hSession, pMechanism == nullptr ? CKR_ARGUMENTS_BAD : CKR_MECHANISM_INVALID);
}
// Neither the wrapping key nor the key to be wrapped is looked up; the mechanism answer comes
// first and the output length is left alone.
CK_RV C_WrapKey(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE, CK_OBJECT_HANDLE,
                CK_BYTE_PTR, CK_ULONG_PTR) {
  return SessionThen(hSession, pMechanism == nullptr ? CKR_ARGUMENTS_BAD : CKR_MECHANISM_INVALID);
}
CK_RV C_UnwrapKey(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE, CK_BYTE_PTR, CK_ULONG,
                  CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR) {
  return SessionThen(hSession, pMechanism == nullptr ? CKR_ARGUMENTS_BAD : CKR_MECHANISM_INVALID);
}
CK_RV C_DeriveKey(CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR,
                  CK_ULONG, CK_OBJECT_HANDLE_PTR) {
  return SessionThen(hSession, pMechanism == nullptr ? CKR_ARGUMENTS_BAD : CKR_MECHANISM_INVALID);
}
// No random number generator on the token (no CKF_RNG).
CK_RV C_SeedRandom(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG) {
  return SessionThen(hSession, CKR_RANDOM_NO_RNG);
}
// The buffer is left unfilled, so a caller that ignores the result would be using whatever it held
// before. A zero length fails in the same way.
CK_RV C_GenerateRandom(CK_SESSION_HANDLE hSession, CK_BYTE_PTR, CK_ULONG) {
  return SessionThen(hSession, CKR_RANDOM_NO_RNG);
}
// The standard keeps this and C_CancelFunction only for old callers that ran functions in
// parallel; with a good session both give the fixed answer it prescribes.
CK_RV C_GetFunctionStatus(CK_SESSION_HANDLE hSession) { return SessionThen(hSession, CKR_FUNCTION_NOT_PARALLEL); }
CK_RV C_CancelFunction(CK_SESSION_HANDLE hSession) { return SessionThen(hSession, CKR_FUNCTION_NOT_PARALLEL); }
CK_RV C_WaitForSlotEvent(CK_FLAGS, CK_SLOT_ID_PTR, CK_VOID_PTR) {
  // There is no session to check, so initialization is the only condition. The flags are not read:
  // the call returns at once even when the caller asked to block, and no slot is written.
  if (CK_RV rv = Module::Instance().CheckInitialized(); rv != CKR_OK) return rv;
  return CKR_FUNCTION_NOT_SUPPORTED;
}
