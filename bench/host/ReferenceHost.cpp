// The smallest native-messaging host: frames only, one fixed answer per
// request. The yardstick for the real host's round trips and start-up.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Streams.h"

namespace {

// A pipe may hand over fewer bytes than asked for, so this reads on until n are there. End of
// input and errors both give false.
bool ReadAll(void* p, std::uint32_t n) {
  auto* c = static_cast<char*>(p);
  while (n != 0) {
    int got = plat::Read(plat::STDIN_FD, c, n);
    if (got <= 0) return false;
    c += got;
    n -= static_cast<std::uint32_t>(got);
  }
  return true;
}

}  // namespace

int main() {
  // In text mode a platform may translate line-end bytes, which would corrupt the binary length
  // prefix.
  plat::SetMode(plat::STDIN_FD, plat::O_BINARY_MODE);
  plat::SetMode(plat::STDOUT_FD, plat::O_BINARY_MODE);
  const std::string answer = R"({"function":"ZUVO_GetVersion","errorcode":0,"result":"3.2.0.3"})";
  std::string body;
  for (;;) {
    unsigned char h[4];
    // Input that ends here is the normal way to stop, hence 0; ending inside a body gives 1.
    if (!ReadAll(h, 4)) return 0;
    // Little-endian: 05 01 00 00 is 261. The top byte is cast first so that the shift cannot reach
    // the sign bit of an int.
    std::uint32_t n = h[0] | (h[1] << 8) | (h[2] << 16) | (static_cast<std::uint32_t>(h[3]) << 24);
    if (n == 0 || n == 0xFFFFFFFF) return 0;
    body.resize(n);
    // The body is read only to reach the next frame; its content does not affect the answer.
    if (!ReadAll(body.data(), n)) return 1;
    std::string frame(4, '\0');
    auto len = static_cast<std::uint32_t>(answer.size());
    // The answer has 63 characters, so the prefix is 3F 00 00 00.
    for (int i = 0; i < 4; ++i) frame[static_cast<std::size_t>(i)] = static_cast<char>((len >> (8 * i)) & 0xFF);
    frame += answer;
    if (plat::Write(plat::STDOUT_FD, frame.data(), static_cast<unsigned int>(frame.size())) != static_cast<int>(frame.size())) {
      return 1;
    }
  }
}
