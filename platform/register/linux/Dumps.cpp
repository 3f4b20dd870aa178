// The dumps on Linux: entries of the temporary folder looked at and removed
// through the folder's descriptor, so that no link is followed on the way.
#include "platform/register/Dumps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>

#include "platform/Files.h"
#include "platform/Text.h"

namespace reg {
namespace {

constexpr int kErrorAccessDenied = 5;
constexpr int kErrorPathNotFound = 3;

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

std::filesystem::path TempFolder() {
  char16_t buffer[4096] = {};
  plat::DWORD n = plat::GetTempPathW(sizeof buffer / sizeof buffer[0], buffer);
  return n == 0 || n >= sizeof buffer / sizeof buffer[0] ? std::filesystem::path()
                                                         : std::filesystem::path(std::u16string(buffer, n));
}

// A dump: a regular file of this user.
bool IsOurs(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid(); }

int OpenFolder(const std::filesystem::path& folder) {
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

int ListDumps(std::filesystem::path* pFolder, std::vector<Dump>* pDumps) {
  *pFolder = TempFolder();
  if (pFolder->empty()) return kErrorPathNotFound;
  int fd = OpenFolder(*pFolder);
  if (fd < 0) return kErrorPathNotFound;
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
  if (!dir) {
    ::close(fd);
    return kErrorAccessDenied;
  }
  const std::time_t now = std::time(nullptr);
  for (dirent* e; (e = ::readdir(dir.get())) != nullptr;) {
    std::u16string name = plat::Utf8ToU16(e->d_name);
    if (!IsDumpName(name)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !IsOurs(st)) continue;
    pDumps->push_back({name, static_cast<std::uintmax_t>(st.st_size), static_cast<std::int64_t>(now - st.st_mtime)});
  }
  return 0;
}

int RemoveDump(const std::filesystem::path& folder, const std::u16string& name) {
  int fd = OpenFolder(folder);
  if (fd < 0) return kErrorPathNotFound;
  std::string narrow = plat::U16ToUtf8(name);
  struct stat st {};
  // unlinkat never follows a link; the check keeps it to the user's regular files.
  int rc = ::fstatat(fd, narrow.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && IsOurs(st) &&
                   ::unlinkat(fd, narrow.c_str(), 0) == 0
               ? 0
               : kErrorAccessDenied;
  ::close(fd);
  return rc;
}

}  // namespace reg
