/*
 * Takes a PKCS#11 module through one whole stay in the process, from dlopen to dlclose.
 * UseModuleOnce fetches the function list, initializes and opens a session; UseToken then lists
 * the private keys, queries two attributes of each and has SignsWith sign with it. A failing call
 * at any step makes the result false. The session is not closed separately, since C_Finalize ends
 * it.
 */
#include "tests/pkcs11/LoadCycle.h"

#include <dlfcn.h>

#include <memory>
#include <vector>

#include "pkcs11/Pkcs11.h"

namespace pkcs11_fixture {
namespace {

// Runs dlclose on every return path once dlopen has succeeded.
struct Unload {
  void operator()(void* handle) const { dlclose(handle); }
};

bool SignsWith(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key) {
  CK_MECHANISM mechanism{CKM_SHA256_RSA_PKCS, nullptr, 0};
  CK_BYTE data[32] = {1};
  std::vector<CK_BYTE> signature(2048);
  CK_ULONG length = signature.size();
  return f->C_SignInit(session, &mechanism, key) == CKR_OK &&
         f->C_Sign(session, data, sizeof data, signature.data(), &length) == CKR_OK;
}

bool UseToken(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session) {
  std::vector<CK_OBJECT_HANDLE> objects(64);
  CK_ULONG count = 0;
  CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
  CK_ATTRIBUTE keys{CKA_CLASS, &keyClass, sizeof keyClass};
  if (f->C_FindObjectsInit(session, &keys, 1) != CKR_OK ||
      f->C_FindObjects(session, objects.data(), objects.size(), &count) != CKR_OK ||
      f->C_FindObjectsFinal(session) != CKR_OK) {
    return false;
  }
  for (CK_ULONG i = 0; i < count; ++i) {
    // Null buffers make these size queries: the lengths are asked for, not the values.
    CK_ATTRIBUTE attributes[] = {{CKA_ID, nullptr, 0}, {CKA_LABEL, nullptr, 0}};
    if (f->C_GetAttributeValue(session, objects[i], attributes, 2) != CKR_OK || !SignsWith(f, session, objects[i])) {
      return false;
    }
  }
  return count > 0;
}

}  // namespace

bool UseModuleOnce(const std::string& modulePath) {
  std::unique_ptr<void, Unload> handle(dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!handle) return false;
  auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(handle.get(), "C_GetFunctionList"));
  CK_FUNCTION_LIST* f = nullptr;
  if (getList == nullptr || getList(&f) != CKR_OK || f->C_Initialize(nullptr) != CKR_OK) return false;
  CK_SESSION_HANDLE session = 0;
  bool used = f->C_OpenSession(p11::kSlotId, CKF_SERIAL_SESSION, nullptr, nullptr, &session) == CKR_OK &&
              UseToken(f, session);
  // C_Finalize stands first so that it runs even when the token could not be used.
  return f->C_Finalize(nullptr) == CKR_OK && used;
}

}  // namespace pkcs11_fixture
