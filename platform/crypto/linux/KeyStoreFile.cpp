// The key store on Linux: the user's database of platform/core/linux,
// whose folder and file no one else can read.
#include "platform/crypto/provider/KeyStoreFile.h"

#include <pwd.h>
#include <unistd.h>

#include "platform/core/linux/DataStore.h"

namespace plat::crypto_provider {

std::string UserKeyFolder() { return linux_impl::DataFolder(linux_impl::DataScope::User); }

db::Connection OpenUserKeyDatabase() { return linux_impl::OpenDatabase(linux_impl::DataScope::User); }

Status SealPrivateKey(SecretBytes* /*key*/) { return kOk; }

Status UnsealPrivateKey(SecretBytes* /*key*/) { return kOk; }

std::string DefaultContainerName() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr) return pw->pw_name;
  return "default";
}

}  // namespace plat::crypto_provider
