// Arbitrary bytes on the input descriptor: frames are read until the input
// ends or a read fails, as the message loop does.
#include <cstddef>
#include <cstdint>

#include "host/IOStream.h"
#include "platform/Streams.h"

namespace {

// Announced bodies of many megabytes only cost the sanitizer's time (the
// allocation is lazily zero-filled); the host tests cover them.
bool AnnouncesHugeBody(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint32_t kMaxFuzzedBody = 1 << 20;
  for (std::size_t at = 0; at + 4 <= size;) {
    std::uint32_t n = data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (static_cast<std::uint32_t>(data[at + 3]) << 24);
    if (n == 0 || n == kNoLength) return false;
    if (n > kMaxFuzzedBody) return true;
    at += 4 + static_cast<std::size_t>(n);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 60000 || AnnouncesHugeBody(data, size)) return 0;  // one pipe buffer; see above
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
