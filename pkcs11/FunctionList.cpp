// The function list of PKCS#11 2.40. Programs reach the entry points only
// through it, so it is where an exception (an allocation that failed, most
// of all) is turned into a result code: an exception must not leave the
// module into the browser's C code.
#include "pkcs11/FunctionList.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "pkcs11/DebugLog.h"

namespace {

// An entry point's name, as a template argument.
template <std::size_t N>
struct EntryName {
  char text[N];
  constexpr EntryName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

template <auto Entry, EntryName Name>
struct Guarded;

// Also where the debug log sees each call come and go.
template <class... Args, CK_RV (*Entry)(Args...), EntryName Name>
struct Guarded<Entry, Name> {
  static CK_RV Call(Args... args) noexcept {
    p11::LogEntry(Name.text);
    CK_RV rv = Run(args...);
    p11::LogExit(Name.text, rv);
    return rv;
  }
  static CK_RV Run(Args... args) noexcept {
    try {
      return Entry(args...);
    } catch (const std::bad_alloc&) {
      return CKR_HOST_MEMORY;
    } catch (...) {
      return CKR_GENERAL_ERROR;
    }
  }
};

#define GUARDED(entry) &Guarded<entry, EntryName(#entry)>::Call

CK_FUNCTION_LIST kFunctionList = {
    {CRYPTOKI_VERSION_MAJOR, CRYPTOKI_VERSION_MINOR},
    GUARDED(C_Initialize), GUARDED(C_Finalize), GUARDED(C_GetInfo),
    &Guarded<p11::GetFunctionList, EntryName("C_GetFunctionList")>::Call, GUARDED(C_GetSlotList), GUARDED(C_GetSlotInfo),
    GUARDED(C_GetTokenInfo), GUARDED(C_GetMechanismList), GUARDED(C_GetMechanismInfo),
    GUARDED(C_InitToken), GUARDED(C_InitPIN), GUARDED(C_SetPIN), GUARDED(C_OpenSession),
    GUARDED(C_CloseSession), GUARDED(C_CloseAllSessions), GUARDED(C_GetSessionInfo),
    GUARDED(C_GetOperationState), GUARDED(C_SetOperationState), GUARDED(C_Login),
    GUARDED(C_Logout), GUARDED(C_CreateObject), GUARDED(C_CopyObject),
    GUARDED(C_DestroyObject), GUARDED(C_GetObjectSize), GUARDED(C_GetAttributeValue),
    GUARDED(C_SetAttributeValue), GUARDED(C_FindObjectsInit), GUARDED(C_FindObjects),
    GUARDED(C_FindObjectsFinal), GUARDED(C_EncryptInit), GUARDED(C_Encrypt),
    GUARDED(C_EncryptUpdate), GUARDED(C_EncryptFinal), GUARDED(C_DecryptInit),
    GUARDED(C_Decrypt), GUARDED(C_DecryptUpdate), GUARDED(C_DecryptFinal),
    GUARDED(C_DigestInit), GUARDED(C_Digest), GUARDED(C_DigestUpdate),
    GUARDED(C_DigestKey), GUARDED(C_DigestFinal), GUARDED(C_SignInit), GUARDED(C_Sign),
    GUARDED(C_SignUpdate), GUARDED(C_SignFinal), GUARDED(C_SignRecoverInit),
    GUARDED(C_SignRecover), GUARDED(C_VerifyInit), GUARDED(C_Verify),
    GUARDED(C_VerifyUpdate), GUARDED(C_VerifyFinal), GUARDED(C_VerifyRecoverInit),
    GUARDED(C_VerifyRecover), GUARDED(C_DigestEncryptUpdate), GUARDED(C_DecryptDigestUpdate),
    GUARDED(C_SignEncryptUpdate), GUARDED(C_DecryptVerifyUpdate), GUARDED(C_GenerateKey),
    GUARDED(C_GenerateKeyPair), GUARDED(C_WrapKey), GUARDED(C_UnwrapKey),
    GUARDED(C_DeriveKey), GUARDED(C_SeedRandom), GUARDED(C_GenerateRandom),
    GUARDED(C_GetFunctionStatus), GUARDED(C_CancelFunction), GUARDED(C_WaitForSlotEvent),
};

}  // namespace

CK_RV p11::GetFunctionList(CK_FUNCTION_LIST_PTR_PTR ppFunctionList) {
  if (ppFunctionList == nullptr) return CKR_ARGUMENTS_BAD;
  *ppFunctionList = &kFunctionList;
  return CKR_OK;
}
