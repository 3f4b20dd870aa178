#pragma once
// The module's C boundary: the function list of PKCS#11 2.40, every entry
// point behind one guard. The exported C_GetFunctionList hands it out; the
// fuzzer, linked with this library, takes it here.
#include "pkcs11/Pkcs11.h"

namespace p11 {

CK_RV GetFunctionList(CK_FUNCTION_LIST_PTR_PTR ppFunctionList);

}  // namespace p11
