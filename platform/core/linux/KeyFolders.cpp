#include "platform/core/linux/KeyFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/ErrorCodes.h"
#include "platform/Text.h"
#include "platform/core/linux/Folders.h"
#include "platform/core/linux/RegularFile.h"

namespace plat::linux_impl {
namespace {

constexpr char kValuesFile[] = ".values";
constexpr char kLockFile[] = ".lock";
// One name for every writer: they write one at a time, under the key's lock.
constexpr char kTemporaryFile[] = ".values.tmp";
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The platform's error for a change the file system refused.
LONG ChangeFailure(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ELOOP ? ERROR_ACCESS_DENIED
                                                                              : ERROR_CANTWRITE;
}

bool IsLink(int folder, const std::string& name) {
  struct stat st{};
  return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

bool IsFolder(int folder, const std::string& name) {
  struct stat st{};
  return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Every name in the folder but "." and "..".
std::vector<std::string> EntryNames(int folder) {
  std::vector<std::string> names;
  int fd = ::openat(folder, ".", kFolderFlags);
  if (fd < 0) return names;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return names;
  }
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(d);
  return names;
}

// The existing entry matching name without case (the exact name first), or
// name itself.
std::string ChildName(int parent, const std::string& name) {
  struct stat st{};
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
  std::u16string wanted = Utf8ToU16(name);
  for (const std::string& entry : EntryNames(parent)) {
    if (entry[0] != '.' && WcsICmp(Utf8ToU16(entry), wanted) == 0) return entry;
  }
  return name;
}

// The child's folder, never through a link (O_NOFOLLOW: a link there fails
// as ENOTDIR, as a file does).
LONG OpenChild(int parent, const std::string& child, Descriptor* folder) {
  Descriptor fd(::openat(parent, child.c_str(), kFolderFlags | O_NOFOLLOW));
  if (!fd) {
    if (errno == EACCES || errno == EPERM || IsLink(parent, child)) return ERROR_ACCESS_DENIED;
    return ERROR_FILE_NOT_FOUND;
  }
  *folder = std::move(fd);
  return ERROR_SUCCESS;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno != EINTR) return false;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

LONG OpenHiveRoot(const std::string& path, bool create, mode_t mode, Descriptor* folder) {
  if (create && !MakeFolders(path, mode)) return ERROR_ACCESS_DENIED;
  Descriptor fd(::open(path.c_str(), kFolderFlags));
  if (!fd) return errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  *folder = std::move(fd);
  return ERROR_SUCCESS;
}

LONG OpenSubKeyFolder(int parent, const std::string& name, bool create, Descriptor* folder, bool* created) {
  std::string child = ChildName(parent, name);
  LONG rc = OpenChild(parent, child, folder);
  if (rc != ERROR_FILE_NOT_FOUND || !create) return rc;
  if (::mkdirat(parent, child.c_str(), 0755) == 0) {
    *created = true;
  } else if (errno != EEXIST) {
    return ChangeFailure(errno);
  }
  return OpenChild(parent, child, folder);
}

std::vector<std::string> SubKeyNames(int folder) {
  std::vector<std::string> names;
  for (std::string& name : EntryNames(folder)) {
    if (name[0] != '.' && IsFolder(folder, name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

LONG LockKey(int folder, Descriptor* lock) {
  Descriptor fd(OpenRegularFileAt(folder, kLockFile, O_RDWR | O_CREAT, 0644));
  if (!fd) return ChangeFailure(errno);
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return ERROR_CANTWRITE;
  }
  *lock = std::move(fd);
  return ERROR_SUCCESS;
}

bool ReadValuesFile(int folder, std::string* text) { return ReadRegularFileAt(folder, kValuesFile, text); }

LONG WriteValuesFile(int folder, const std::string& text) {
  // Under the lock no other writer has a temporary file: one found now was
  // left by a writer that failed or was killed (earlier versions named
  // theirs by process id). Unlinking removes a link, never its target.
  for (const std::string& name : EntryNames(folder)) {
    if (name.rfind(kTemporaryFile, 0) == 0) ::unlinkat(folder, name.c_str(), 0);
  }
  Descriptor file(::openat(folder, kTemporaryFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file) return ChangeFailure(errno);
  // Written in full and on disk before it takes the old file's place; a
  // failed write (a full disk) leaves the old file and no temporary one.
  int error = 0;
  if (!WriteAll(file.get(), text) || ::fdatasync(file.get()) != 0) error = errno;
  if (!file.Close() && error == 0) error = errno;
  if (error == 0 && ::renameat(folder, kTemporaryFile, folder, kValuesFile) != 0) error = errno;
  if (error == 0) return ERROR_SUCCESS;
  ::unlinkat(folder, kTemporaryFile, 0);
  return ChangeFailure(error);
}

LONG DeleteSubKeyFolder(int parent, const std::string& name) {
  std::string child = ChildName(parent, name);
  Descriptor folder;
  if (LONG rc = OpenChild(parent, child, &folder); rc != ERROR_SUCCESS) return rc;
  // Like the platform, a key with subkeys is not deleted.
  if (!SubKeyNames(folder.get()).empty()) return ERROR_ACCESS_DENIED;
  // Moved aside first, so that a key that cannot go stays whole.
  std::string doomed = ".deleted." + std::to_string(::getpid());
  if (::renameat(parent, child.c_str(), parent, doomed.c_str()) != 0) return ERROR_ACCESS_DENIED;
  for (const std::string& entry : EntryNames(folder.get())) ::unlinkat(folder.get(), entry.c_str(), 0);
  ::unlinkat(parent, doomed.c_str(), AT_REMOVEDIR);
  return ERROR_SUCCESS;
}

}  // namespace plat::linux_impl
