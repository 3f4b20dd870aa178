/*
 * Packs message bodies into length-prefixed frames for a child process and unpacks its replies,
 * sending each frame in a single write.
 */
#include "tools/nmclient/FrameClient.h"

namespace frame_client {

std::string Header(std::uint32_t n) {
  return std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
                     static_cast<char>((n >> 24) & 0xFF)};
}

std::string Frame(const std::string& body) { return Header(static_cast<std::uint32_t>(body.size())) + body; }

bool SendFrame(plat::ChildProcess& host, const std::string& body) {
  const std::string frame = Frame(body);
  return host.WriteAll(frame.data(), frame.size());
}

bool ReceiveFrame(plat::ChildProcess& host, std::string* body) {
  unsigned char h[4];
  if (host.ReadExactly(h, 4) != 4) return false;
  // The top byte is widened to unsigned first, since 0x80 or more shifted left by 24 does not fit
  // a signed int.
  std::uint32_t n = h[0] | (h[1] << 8) | (h[2] << 16) | (static_cast<std::uint32_t>(h[3]) << 24);
  if (n == 0xFFFFFFFF) return false;
  body->assign(n, '\0');
  return host.ReadExactly(body->data(), n) == n;
}

}  // namespace frame_client
