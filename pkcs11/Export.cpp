// The module's one exported symbol. The call goes through the guarded list
// like every other entry point.
#include "pkcs11/FunctionList.h"

CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR ppFunctionList) {
  CK_FUNCTION_LIST_PTR list = nullptr;
  if (CK_RV rv = p11::GetFunctionList(&list); rv != CKR_OK) return rv;
  return list->C_GetFunctionList(ppFunctionList);
}
