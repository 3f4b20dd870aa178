#pragma once
// Opening the program's own files on Linux: never through a link at the
// path's end, never waiting on a FIFO or a device, and only a regular file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace plat::linux_impl {

// openat(2) with flags (O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC added); -1 when
// the file cannot be opened or is not a regular file (errno EINVAL). The
// descriptor is back in blocking mode.
inline int OpenRegularFileAt(int folder, const std::string& path, int flags, mode_t mode = 0) {
  int fd = ::openat(folder, path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, flags & O_APPEND) != 0) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

inline int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0) {
  return OpenRegularFileAt(AT_FDCWD, path, flags, mode);
}

// The whole of a regular file in the folder; false when it cannot be read.
inline bool ReadRegularFileAt(int folder, const std::string& name, std::string* text) {
  int fd = OpenRegularFileAt(folder, name, O_RDONLY);
  if (fd < 0) return false;
  text->clear();
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return n == 0;
}

}  // namespace plat::linux_impl
