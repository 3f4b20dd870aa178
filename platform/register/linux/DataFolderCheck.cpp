// The user's data folder on Linux: the user's own, 0700, no link in its place.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Translation.h"
#include "platform/core/linux/DataStore.h"
#include "platform/register/DataFolder.h"

namespace reg {

bool DataFolderPrivate(std::string* pWhat, std::string* pFix) {
  std::string folder = plat::linux_impl::DataFolder(plat::linux_impl::DataScope::User);
  struct stat st {};
  if (folder.empty() || ::lstat(folder.c_str(), &st) != 0) {
    *pWhat = plat::Tr("the data folder ") + folder + plat::Tr(" is not made yet");
    return true;
  }
  if (!S_ISDIR(st.st_mode)) {
    *pWhat = plat::Tr("the data folder ") + folder + plat::Tr(" is no folder");
    *pFix = "mv " + folder + " " + folder + ".old";
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    *pWhat = plat::Tr("the data folder ") + folder + plat::Tr(" belongs to user ") + std::to_string(st.st_uid);
    *pFix = "sudo chown -R " + std::to_string(::geteuid()) + " " + folder;
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    *pWhat = plat::Tr("the data folder ") + folder + plat::Tr(" is open to other users");
    *pFix = "chmod 700 " + folder;
    return false;
  }
  *pWhat = plat::Tr("the data folder ") + folder + plat::Tr(" is private");
  return true;
}

}  // namespace reg
