#pragma once
// The C run-time's low-level I/O on the standard descriptors.
#include <cstddef>

namespace plat {

inline constexpr int STDIN_FD = 0;
inline constexpr int STDOUT_FD = 1;
inline constexpr int O_BINARY_MODE = 0x8000;

// Like _setmode: the previous mode, or -1 with errno set. Where streams have
// no text mode there is nothing to change and it succeeds.
int SetMode(int fd, int mode);
// Like _read/_write: bytes moved, 0 at end of input, -1 with errno set.
// Interrupted calls are resumed.
int Read(int fd, void* buffer, unsigned int count);
int Write(int fd, const void* buffer, unsigned int count);
int Errno();
// Like _pipe in binary mode: fds[0] reads what fds[1] writes. 0 or -1.
int CreatePipe(int fds[2], unsigned int cbBuffer);
int Close(int fd);

}  // namespace plat
