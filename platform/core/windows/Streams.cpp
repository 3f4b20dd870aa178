#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/Streams.h"

namespace plat {

int SetMode(int fd, int mode) { return ::_setmode(fd, mode); }
int Read(int fd, void* buffer, unsigned int count) { return ::_read(fd, buffer, count); }
int Write(int fd, const void* buffer, unsigned int count) { return ::_write(fd, buffer, count); }
int Errno() { return errno; }
int CreatePipe(int fds[2], unsigned int cbBuffer) { return ::_pipe(fds, cbBuffer, _O_BINARY | _O_NOINHERIT); }
int Close(int fd) { return ::_close(fd); }

}  // namespace plat
