// The general, slot, token, session and object functions, and the
// function list the module exports.
#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "pkcs11/Mechanisms.h"
#include "pkcs11/Module.h"

namespace p11 {
namespace {

constexpr CK_VERSION kCryptokiVersion{CRYPTOKI_VERSION_MAJOR, CRYPTOKI_VERSION_MINOR};
constexpr CK_VERSION kLibraryVersion{VARNEL_PKCS11_VERSION_MAJOR, VARNEL_PKCS11_VERSION_MINOR};
constexpr std::string_view kManufacturer = "Varnel";

// PKCS#11 texts are blank-padded and not terminated.
template <std::size_t N>
void Pad(unsigned char (&field)[N], std::string_view text) {
  // Blanks first, then the text over them: "Varnel" in a 32-byte field is followed by 26 blanks. A
  // longer text is cut at N, and an empty one leaves the field blank.
  std::memset(field, ' ', N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

// The list rule: the count for a null list, CKR_BUFFER_TOO_SMALL with the
// count for too little room.
template <class T>
CK_RV ListOut(std::span<const T> items, T* pList, CK_ULONG_PTR pulCount) {
  if (pulCount == nullptr) return CKR_ARGUMENTS_BAD;
  // The count is both input and output, so the caller's room has to be saved before the line below
  // overwrites it.
  CK_ULONG room = *pulCount;
  *pulCount = items.size();
  if (pList == nullptr) return CKR_OK;
  // The count is already set here, so a caller with room for 0 of 1 items learns that it needs 1;
  // its list stays untouched.
  if (room < items.size()) return CKR_BUFFER_TOO_SMALL;
  std::copy(items.begin(), items.end(), pList);
  return CKR_OK;
}

CK_RV CheckSlot(CK_SLOT_ID slotID) {
  // Checked before the slot, so that a module not yet initialised is reported as such whatever
  // slot was asked for.
  if (CK_RV rv = Module::Instance().CheckInitialized(); rv != CKR_OK) return rv;
  return slotID == kSlotId ? CKR_OK : CKR_SLOT_ID_INVALID;
}

}  // namespace
}  // namespace p11

using namespace p11;

CK_RV C_Initialize(CK_VOID_PTR pInitArgs) {
  if (pInitArgs != nullptr) {
    const auto* args = static_cast<const CK_C_INITIALIZE_ARGS*>(pInitArgs);
    if (args->pReserved != nullptr) return CKR_ARGUMENTS_BAD;
    // Each comparison adds 0 or 1. Only none or all four callbacks make a usable set: a caller
    // that gives just CreateMutex and DestroyMutex reaches 2 and is refused.
    int given = (args->CreateMutex != nullptr) + (args->DestroyMutex != nullptr) + (args->LockMutex != nullptr) +
                (args->UnlockMutex != nullptr);
    if (given != 0 && given != 4) return CKR_ARGUMENTS_BAD;
    // The module locks with the system's primitives; it cannot use the
    // caller's instead.
    if (given == 4 && (args->flags & CKF_OS_LOCKING_OK) == 0) return CKR_CANT_LOCK;
  }
  return Module::Instance().Initialize();
}

CK_RV C_Finalize(CK_VOID_PTR pReserved) {
  if (pReserved != nullptr) return CKR_ARGUMENTS_BAD;
  return Module::Instance().Finalize();
}

CK_RV C_GetInfo(CK_INFO_PTR pInfo) {
  if (CK_RV rv = Module::Instance().CheckInitialized(); rv != CKR_OK) return rv;
  if (pInfo == nullptr) return CKR_ARGUMENTS_BAD;
  *pInfo = CK_INFO{};
  // The flags field keeps the zero from the reset above.
  pInfo->cryptokiVersion = kCryptokiVersion;
  Pad(pInfo->manufacturerID, kManufacturer);
  Pad(pInfo->libraryDescription, "Varnel certificate stores");
  pInfo->libraryVersion = kLibraryVersion;
  return CKR_OK;
}

CK_RV C_GetSlotList(CK_BBOOL /*tokenPresent: the one token is always present*/, CK_SLOT_ID_PTR pSlotList,
                    CK_ULONG_PTR pulCount) {
  if (CK_RV rv = Module::Instance().CheckInitialized(); rv != CKR_OK) return rv;
  constexpr CK_SLOT_ID kSlots[] = {kSlotId};
  return ListOut(std::span<const CK_SLOT_ID>(kSlots), pSlotList, pulCount);
}

CK_RV C_GetSlotInfo(CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo) {
  if (CK_RV rv = CheckSlot(slotID); rv != CKR_OK) return rv;
  if (pInfo == nullptr) return CKR_ARGUMENTS_BAD;
  *pInfo = CK_SLOT_INFO{};
  Pad(pInfo->slotDescription, "Varnel certificate stores of the user");
  Pad(pInfo->manufacturerID, kManufacturer);
  // CKF_REMOVABLE_DEVICE is left out, in keeping with a token that is present at all times.
  pInfo->flags = CKF_TOKEN_PRESENT;
  pInfo->hardwareVersion = kLibraryVersion;
  pInfo->firmwareVersion = kLibraryVersion;
  return CKR_OK;
}

CK_RV C_GetTokenInfo(CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo) {
  if (CK_RV rv = CheckSlot(slotID); rv != CKR_OK) return rv;
  if (pInfo == nullptr) return CKR_ARGUMENTS_BAD;
  *pInfo = CK_TOKEN_INFO{};
  Pad(pInfo->label, "Varnel");
  Pad(pInfo->manufacturerID, kManufacturer);
  Pad(pInfo->model, "Stores");
  Pad(pInfo->serialNumber, "1");
  // No CKF_LOGIN_REQUIRED: the keys are the user's own, and the browsers
  // would stop at a PIN dialog. NSS takes a token without
  // CKF_USER_PIN_INITIALIZED for one still to be set up.
  pInfo->flags = CKF_TOKEN_INITIALIZED | CKF_USER_PIN_INITIALIZED | CKF_WRITE_PROTECTED;
  pInfo->ulMaxSessionCount = CK_EFFECTIVELY_INFINITE;
  // This value says that the figure is not given, which a 0 would not: a 0 would be read as a real
  // count.
  pInfo->ulSessionCount = CK_UNAVAILABLE_INFORMATION;
  pInfo->ulMaxRwSessionCount = 0;
  pInfo->ulRwSessionCount = 0;
  // Both PIN lengths are 0 because no PIN exists; C_Login ignores the one it is given.
  pInfo->ulMaxPinLen = 0;
  pInfo->ulMinPinLen = 0;
  pInfo->ulTotalPublicMemory = CK_UNAVAILABLE_INFORMATION;
  pInfo->ulFreePublicMemory = CK_UNAVAILABLE_INFORMATION;
  pInfo->ulTotalPrivateMemory = CK_UNAVAILABLE_INFORMATION;
  pInfo->ulFreePrivateMemory = CK_UNAVAILABLE_INFORMATION;
  pInfo->hardwareVersion = kLibraryVersion;
  pInfo->firmwareVersion = kLibraryVersion;
  // Blank because the flags above do not include CKF_CLOCK_ON_TOKEN: the token claims no clock.
  Pad(pInfo->utcTime, "");
  return CKR_OK;
}

CK_RV C_GetMechanismList(CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList, CK_ULONG_PTR pulCount) {
  if (CK_RV rv = CheckSlot(slotID); rv != CKR_OK) return rv;
  // The list is built anew on each call, also when only the count is wanted. The span refers to
  // this vector, which lives until ListOut has copied from it.
  std::vector<CK_MECHANISM_TYPE> types;
  for (const Mechanism& m : Mechanisms()) types.push_back(m.type);
  return ListOut(std::span<const CK_MECHANISM_TYPE>(types), pMechanismList, pulCount);
}

CK_RV C_GetMechanismInfo(CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR pInfo) {
  if (CK_RV rv = CheckSlot(slotID); rv != CKR_OK) return rv;
  if (pInfo == nullptr) return CKR_ARGUMENTS_BAD;
  const Mechanism* mechanism = FindMechanism(type);
  // An unknown type leaves the caller's structure unwritten. For a known one the key size limits
  // are the same whatever the mechanism; only the flags come from its table entry.
  if (mechanism == nullptr) return CKR_MECHANISM_INVALID;
  *pInfo = CK_MECHANISM_INFO{kMinRsaBits, kMaxRsaBits, mechanism->flags};
  return CKR_OK;
}

CK_RV C_OpenSession(CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR /*pApplication*/, CK_NOTIFY /*Notify: never called*/,
                    CK_SESSION_HANDLE_PTR phSession) {
  if (CK_RV rv = CheckSlot(slotID); rv != CKR_OK) return rv;
  if (phSession == nullptr) return CKR_ARGUMENTS_BAD;
  // PKCS#11 keeps this flag for old callers and requires it to be set. It is tested first, so a
  // read-write request without it gets this error, not the write-protected one.
  if ((flags & CKF_SERIAL_SESSION) == 0) return CKR_SESSION_PARALLEL_NOT_SUPPORTED;
  // The stores change through varnel only; this token is read-only.
  if ((flags & CKF_RW_SESSION) != 0) return CKR_TOKEN_WRITE_PROTECTED;
  return Module::Instance().OpenSession(phSession);
}

CK_RV C_CloseSession(CK_SESSION_HANDLE hSession) { return Module::Instance().CloseSession(hSession); }

CK_RV C_CloseAllSessions(CK_SLOT_ID slotID) {
  // There is one slot, so once its number is accepted, closing its sessions means closing all that
  // the module has.
  if (CK_RV rv = CheckSlot(slotID); rv != CKR_OK) return rv;
  return Module::Instance().CloseAllSessions();
}

CK_RV C_GetSessionInfo(CK_SESSION_HANDLE hSession, CK_SESSION_INFO_PTR pInfo) {
  std::shared_ptr<Session> session;
  // The lookup only proves the handle: the answer below is the same for every open session.
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  if (pInfo == nullptr) return CKR_ARGUMENTS_BAD;
  // The user's keys are usable without a login, as they are on Windows.
  *pInfo = CK_SESSION_INFO{kSlotId, CKS_RO_USER_FUNCTIONS, CKF_SERIAL_SESSION, 0};
  return CKR_OK;
}

CK_RV C_Login(CK_SESSION_HANDLE hSession, CK_USER_TYPE userType, CK_UTF8CHAR_PTR /*pPin*/, CK_ULONG /*ulPinLen*/) {
  std::shared_ptr<Session> session;
  // A bad session handle is reported before the user type is looked at.
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  // There is no PIN to check: the sessions are the user's already.
  switch (userType) {
    case CKU_USER:
      // Agrees with CKS_RO_USER_FUNCTIONS, the state C_GetSessionInfo reports: the user counts as
      // logged in from the start. For the same reason CKU_SO below is told that another user is
      // logged in.
      return CKR_USER_ALREADY_LOGGED_IN;
    case CKU_SO:
      return CKR_USER_ANOTHER_ALREADY_LOGGED_IN;
    case CKU_CONTEXT_SPECIFIC:
      return CKR_OPERATION_NOT_INITIALIZED;  // no key asks for a login of its own
    default:
      return CKR_USER_TYPE_INVALID;
  }
}

CK_RV C_Logout(CK_SESSION_HANDLE hSession) {
  std::shared_ptr<Session> session;
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  // The logged-in state is fixed, so there is nothing to leave; the handle must still be valid to
  // get this answer.
  return CKR_FUNCTION_NOT_SUPPORTED;
}

CK_RV C_GetAttributeValue(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate,
                          CK_ULONG ulCount) {
  std::shared_ptr<Session> session;
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  if (pTemplate == nullptr && ulCount != 0) return CKR_ARGUMENTS_BAD;
  // The shared pointer keeps the object alive while its values are copied out. The session's mutex
  // is not taken, as nothing in the session is read.
  std::shared_ptr<const TokenObject> object = Module::Instance().Object(hObject);
  if (!object) return CKR_OBJECT_HANDLE_INVALID;
  // One failing attribute does not stop the loop, and a later failure replaces an earlier one.
  // With an unknown type first, a buffer too small second and a good third, the result is
  // CKR_BUFFER_TOO_SMALL and the third is still filled in.
  CK_RV result = CKR_OK;
  for (CK_ULONG i = 0; i < ulCount; ++i) {
    CK_ATTRIBUTE& a = pTemplate[i];
    const Bytes* value = object->Find(a.type);
    if (value == nullptr) {
      a.ulValueLen = CK_UNAVAILABLE_INFORMATION;
      // Tells a value that exists but may not be read from one the object does not have.
      result = IsSensitiveAttribute(*object, a.type) ? CKR_ATTRIBUTE_SENSITIVE : CKR_ATTRIBUTE_TYPE_INVALID;
    } else if (a.pValue == nullptr) {
      // A null pValue asks for the size only, so a caller can allocate and call again; this is not
      // an error.
      a.ulValueLen = value->size();
    } else if (a.ulValueLen < value->size()) {
      // The size needed is not given here, only that the value was not delivered. A caller gets
      // the size by asking with a null pValue.
      a.ulValueLen = CK_UNAVAILABLE_INFORMATION;
      result = CKR_BUFFER_TOO_SMALL;
    } else {
      // An empty vector may have a null data pointer, which memcpy must not get even for a length
      // of 0.
      if (!value->empty()) std::memcpy(a.pValue, value->data(), value->size());
      a.ulValueLen = value->size();
    }
  }
  return result;
}

CK_RV C_FindObjectsInit(CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount) {
  std::shared_ptr<Session> session;
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  if (pTemplate == nullptr && ulCount != 0) return CKR_ARGUMENTS_BAD;
  for (CK_ULONG i = 0; i < ulCount; ++i) {
    // A null value of length 0 passes: it is an empty value, not a missing one.
    if (pTemplate[i].pValue == nullptr && pTemplate[i].ulValueLen != 0) return CKR_ARGUMENTS_BAD;
  }
  std::lock_guard lock(session->mutex);
  // A session has one search at a time; C_FindObjectsFinal has to end it before another can begin.
  if (session->find) return CKR_OPERATION_ACTIVE;
  std::vector<std::shared_ptr<const TokenObject>> found;
  // A failed search returns before session->find is set, so the caller can start again without
  // C_FindObjectsFinal.
  if (CK_RV rv = SearchObjects(pTemplate, ulCount, &found); rv != CKR_OK) return rv;
  // The handles are fixed here and the position starts at 0; the C_FindObjects calls that follow
  // only walk this list and do not search again.
  session->find = FindOperation{Module::Instance().Register(std::move(found)), 0};
  return CKR_OK;
}

CK_RV C_FindObjects(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE_PTR phObject, CK_ULONG ulMaxObjectCount,
                    CK_ULONG_PTR pulObjectCount) {
  std::shared_ptr<Session> session;
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  if ((phObject == nullptr && ulMaxObjectCount != 0) || pulObjectCount == nullptr) return CKR_ARGUMENTS_BAD;
  std::lock_guard lock(session->mutex);
  if (!session->find) return CKR_OPERATION_NOT_INITIALIZED;
  FindOperation& find = *session->find;
  // Since next grows by no more than what is left, the subtraction cannot wrap. With 5 handles and
  // room for 2, successive calls give 2, 2, 1 and then 0, which tells the caller that the list is
  // at its end.
  std::size_t count = std::min<std::size_t>(ulMaxObjectCount, find.handles.size() - find.next);
  std::copy_n(find.handles.begin() + static_cast<std::ptrdiff_t>(find.next), count, phObject);
  find.next += count;
  *pulObjectCount = count;
  // The search stays active even when the list is used up; only C_FindObjectsFinal clears it.
  return CKR_OK;
}

CK_RV C_FindObjectsFinal(CK_SESSION_HANDLE hSession) {
  std::shared_ptr<Session> session;
  if (CK_RV rv = Module::Instance().FindSession(hSession, &session); rv != CKR_OK) return rv;
  std::lock_guard lock(session->mutex);
  if (!session->find) return CKR_OPERATION_NOT_INITIALIZED;
  // Allowed at any point, also with handles not yet fetched. A second call in a row finds no
  // search and fails.
  session->find.reset();
  return CKR_OK;
}
