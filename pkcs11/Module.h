#pragma once
// The module's state between C_Initialize and C_Finalize: the sessions,
// the operations each one runs, and the handles of the objects searches
// have found. Every entry point may be called from several threads: the
// module's tables are guarded by one lock, each session by its own.
#include <openssl/evp.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "pkcs11/Pkcs11.h"
#include "pkcs11/TokenObjects.h"
#include "platform/Crypt.h"
#include "platform/RawRsa.h"

namespace p11 {

struct FindOperation {
  std::vector<CK_OBJECT_HANDLE> handles;
  std::size_t next = 0;
};

struct Mechanism;
struct HashAlgorithm;

struct EvpMdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// A signature or decryption under way: the key opened in its provider.
struct KeyOperation {
  const Mechanism* mechanism = nullptr;
  std::optional<plat::VARNEL_RSA_PSS_PARA> pss;
  const HashAlgorithm* pssHash = nullptr;  // the hash PSS signs
  std::size_t modulusBytes = 0;
  plat::UniqueCryptProv provider;
  plat::UniqueCryptKey key;
  // Hash-and-sign mechanisms: the running digest, once C_SignUpdate began.
  std::unique_ptr<EVP_MD_CTX, EvpMdCtxFree> running;
};

struct Session {
  std::mutex mutex;  // guards everything below
  std::optional<FindOperation> find;
  std::unique_ptr<KeyOperation> sign;
  std::unique_ptr<KeyOperation> decrypt;
};

class Module {
 public:
  static Module& Instance();

  CK_RV Initialize();
  CK_RV Finalize();
  CK_RV CheckInitialized();

  CK_RV OpenSession(CK_SESSION_HANDLE* phSession);
  CK_RV CloseSession(CK_SESSION_HANDLE hSession);
  CK_RV CloseAllSessions();
  // CKR_CRYPTOKI_NOT_INITIALIZED or CKR_SESSION_HANDLE_INVALID when there is none.
  CK_RV FindSession(CK_SESSION_HANDLE hSession, std::shared_ptr<Session>* session);

  // The handles of what a search found: an object keeps its handle while
  // it is found again, and its handle then stands for the newer reading.
  std::vector<CK_OBJECT_HANDLE> Register(std::vector<std::shared_ptr<const TokenObject>> objects);
  // nullptr for a handle no search handed out.
  std::shared_ptr<const TokenObject> Object(CK_OBJECT_HANDLE hObject);

 private:
  std::mutex mutex_;  // guards everything below
  bool initialized_ = false;
  // Handles are never reused within the process, not even after C_Finalize.
  CK_SESSION_HANDLE lastSession_ = 0;
  CK_OBJECT_HANDLE lastObject_ = 0;
  std::map<CK_SESSION_HANDLE, std::shared_ptr<Session>> sessions_;
  std::unordered_map<std::string, CK_OBJECT_HANDLE> handles_;
  std::unordered_map<CK_OBJECT_HANDLE, std::shared_ptr<const TokenObject>> objects_;
};

}  // namespace p11
