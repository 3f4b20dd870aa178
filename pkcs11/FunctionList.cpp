// The function list of PKCS#11 2.40. Programs reach the entry points only
// through it, so it is where an exception (an allocation that failed, most
// of all) is turned into a result code: an exception must not leave the
// module into the browser's C code.
#include "pkcs11/FunctionList.h"

#include <new>

namespace {

template <auto Entry>
struct Guarded;

template <class... Args, CK_RV (*Entry)(Args...)>
struct Guarded<Entry> {
  static CK_RV Call(Args... args) noexcept {
    try {
      return Entry(args...);
    } catch (const std::bad_alloc&) {
      return CKR_HOST_MEMORY;
    } catch (...) {
      return CKR_GENERAL_ERROR;
    }
  }
};

template <auto Entry>
constexpr auto kGuarded = &Guarded<Entry>::Call;

CK_FUNCTION_LIST kFunctionList = {
    {CRYPTOKI_VERSION_MAJOR, CRYPTOKI_VERSION_MINOR},
    kGuarded<C_Initialize>, kGuarded<C_Finalize>, kGuarded<C_GetInfo>,
    kGuarded<p11::GetFunctionList>, kGuarded<C_GetSlotList>, kGuarded<C_GetSlotInfo>,
    kGuarded<C_GetTokenInfo>, kGuarded<C_GetMechanismList>, kGuarded<C_GetMechanismInfo>,
    kGuarded<C_InitToken>, kGuarded<C_InitPIN>, kGuarded<C_SetPIN>, kGuarded<C_OpenSession>,
    kGuarded<C_CloseSession>, kGuarded<C_CloseAllSessions>, kGuarded<C_GetSessionInfo>,
    kGuarded<C_GetOperationState>, kGuarded<C_SetOperationState>, kGuarded<C_Login>,
    kGuarded<C_Logout>, kGuarded<C_CreateObject>, kGuarded<C_CopyObject>,
    kGuarded<C_DestroyObject>, kGuarded<C_GetObjectSize>, kGuarded<C_GetAttributeValue>,
    kGuarded<C_SetAttributeValue>, kGuarded<C_FindObjectsInit>, kGuarded<C_FindObjects>,
    kGuarded<C_FindObjectsFinal>, kGuarded<C_EncryptInit>, kGuarded<C_Encrypt>,
    kGuarded<C_EncryptUpdate>, kGuarded<C_EncryptFinal>, kGuarded<C_DecryptInit>,
    kGuarded<C_Decrypt>, kGuarded<C_DecryptUpdate>, kGuarded<C_DecryptFinal>,
    kGuarded<C_DigestInit>, kGuarded<C_Digest>, kGuarded<C_DigestUpdate>,
    kGuarded<C_DigestKey>, kGuarded<C_DigestFinal>, kGuarded<C_SignInit>, kGuarded<C_Sign>,
    kGuarded<C_SignUpdate>, kGuarded<C_SignFinal>, kGuarded<C_SignRecoverInit>,
    kGuarded<C_SignRecover>, kGuarded<C_VerifyInit>, kGuarded<C_Verify>,
    kGuarded<C_VerifyUpdate>, kGuarded<C_VerifyFinal>, kGuarded<C_VerifyRecoverInit>,
    kGuarded<C_VerifyRecover>, kGuarded<C_DigestEncryptUpdate>, kGuarded<C_DecryptDigestUpdate>,
    kGuarded<C_SignEncryptUpdate>, kGuarded<C_DecryptVerifyUpdate>, kGuarded<C_GenerateKey>,
    kGuarded<C_GenerateKeyPair>, kGuarded<C_WrapKey>, kGuarded<C_UnwrapKey>,
    kGuarded<C_DeriveKey>, kGuarded<C_SeedRandom>, kGuarded<C_GenerateRandom>,
    kGuarded<C_GetFunctionStatus>, kGuarded<C_CancelFunction>, kGuarded<C_WaitForSlotEvent>,
};

}  // namespace

CK_RV p11::GetFunctionList(CK_FUNCTION_LIST_PTR_PTR ppFunctionList) {
  if (ppFunctionList == nullptr) return CKR_ARGUMENTS_BAD;
  *ppFunctionList = &kFunctionList;
  return CKR_OK;
}
