#include "platform/crypto/csp/windows/Guard.h"

#include "platform/crypto/provider/Objects.h"

namespace plat::csp {

using namespace crypto_provider;

::DWORD CheckContext(HCRYPTPROV hProv) {
  return Contexts().Find(hProv) ? 0 : static_cast<::DWORD>(NTE_BAD_UID);
}

::DWORD CheckKey(HCRYPTPROV hProv, HCRYPTKEY hKey) {
  std::shared_ptr<ContextObject> context = Contexts().Find(hProv);
  if (!context) return static_cast<::DWORD>(NTE_BAD_UID);
  std::shared_ptr<KeyObject> key = Keys().Find(hKey);
  return key && key->context == context ? 0 : static_cast<::DWORD>(NTE_BAD_KEY);
}

::DWORD CheckHash(HCRYPTPROV hProv, HCRYPTHASH hHash) {
  std::shared_ptr<ContextObject> context = Contexts().Find(hProv);
  if (!context) return static_cast<::DWORD>(NTE_BAD_UID);
  std::shared_ptr<HashObject> hash = Hashes().Find(hHash);
  return hash && hash->context == context ? 0 : static_cast<::DWORD>(NTE_BAD_HASH);
}

}  // namespace plat::csp
