#include "tests/support/HostSession.h"

namespace testing_support {

std::string HostProgram() { return VARNEL_HOST_PROGRAM; }

std::string Header(std::uint32_t n) {
  return std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
                     static_cast<char>((n >> 24) & 0xFF)};
}

std::string Frame(const std::string& body) { return Header(static_cast<std::uint32_t>(body.size())) + body; }

HostSession::HostSession(const std::vector<std::string>& args) { started_ = child_.Start(HostProgram(), args); }

bool HostSession::Receive(std::string* body) {
  unsigned char h[4];
  if (child_.ReadExactly(h, 4) != 4) return false;
  std::uint32_t n = h[0] | (h[1] << 8) | (h[2] << 16) | (static_cast<std::uint32_t>(h[3]) << 24);
  if (n == 0xFFFFFFFF) return false;
  body->assign(n, '\0');
  return child_.ReadExactly(body->data(), n) == n;
}

std::string HostSession::Call(const std::string& json) {
  std::string body;
  if (!SendRequest(json) || !Receive(&body)) return std::string();
  return body;
}

std::string HostSession::Drain() {
  std::string all;
  char buf[4096];
  for (;;) {
    std::size_t n = child_.ReadExactly(buf, sizeof buf);
    all.append(buf, n);
    if (n < sizeof buf) return all;
  }
}

}  // namespace testing_support
