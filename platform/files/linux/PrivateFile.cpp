#include "platform/PrivateFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/linux/Descriptor.h"
#include "platform/core/linux/RegularFile.h"

namespace plat {

bool AppendToPrivateFile(const char* pszPath, const char* pbData, std::size_t cbData) noexcept {
  linux_impl::Descriptor fd(linux_impl::OpenRegularFile(pszPath, O_WRONLY | O_CREAT | O_APPEND, 0600));
  if (!fd) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 07777) != 0600 && ::fchmod(fd.get(), 0600) != 0) return false;
  return ::write(fd.get(), pbData, cbData) == static_cast<ssize_t>(cbData);
}

}  // namespace plat
