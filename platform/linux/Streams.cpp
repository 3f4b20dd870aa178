#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Streams.h"

namespace plat {

// Descriptors carry bytes untranslated here: there is no text mode to leave,
// so the call only checks that the descriptor is open.
int SetMode(int fd, int /*mode*/) {
  if (::fcntl(fd, F_GETFD) == -1) return -1;
  return O_BINARY_MODE;
}

int Read(int fd, void* buffer, unsigned int count) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, count);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return -1;
  }
}

int Write(int fd, const void* buffer, unsigned int count) {
  for (;;) {
    ssize_t n = ::write(fd, buffer, count);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return -1;
  }
}

int Errno() { return errno; }

int CreatePipe(int fds[2], unsigned int cbBuffer) {
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  if (cbBuffer != 0) ::fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(cbBuffer));
  return 0;
}

int Close(int fd) { return ::close(fd); }

}  // namespace plat
