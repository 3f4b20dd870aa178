// Arbitrary bytes on the input descriptor: frames are read until the input
// ends or a read fails, as the message loop does.
#include <cstddef>
#include <cstdint>

#include "host/IOStream.h"
#include "platform/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 60000) return 0;  // stays within one pipe buffer
  int fds[2];
  if (plat::CreatePipe(fds, 65536) != 0) return 0;
  plat::Write(fds[1], data, static_cast<unsigned int>(size));
  plat::Close(fds[1]);
  for (;;) {
    CBuffer msg;
    std::uint32_t len = 0;
    if (ReadFromNativeMessaging(fds[0], &msg, &len) != 0 || len == 0) break;
  }
  plat::Close(fds[0]);
  return 0;
}
