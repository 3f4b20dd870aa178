#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Streams.h"
#include "platform/core/linux/StandardStreams.h"

namespace plat {
namespace {

bool g_closedAtStart[3] = {false, false, false};

}  // namespace

void linux_impl::ReserveStandardDescriptors() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    g_closedAtStart[fd] = true;
    // open() takes the lowest free descriptor: this one.
    int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null != fd && null >= 0) ::close(null);
  }
}

// Descriptors carry bytes untranslated here: there is no text mode to leave,
// so the call only checks that the descriptor was open from the start.
int SetMode(int fd, int /*mode*/) {
  if (fd >= 0 && fd < 3 && g_closedAtStart[fd]) {
    errno = EBADF;
    return -1;
  }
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
