#pragma once
// The network probes that the Lua module publishes as g_OpNetwork. Each call
// is synchronous and keeps nothing between calls. Texts are narrow (the ANSI
// code page on Windows); a null text is a missing argument and gives the
// probe's ordinary failure result.
#include <array>

// A text result held in place: handing it to Lua needs no object that owns
// memory, which a Lua error (a longjmp) would leak.
struct ProbeText {
  std::array<char, 512> achText{};
  const char* c_str() const { return achText.data(); }
};

class CNetwork {
 public:
  // true when ping got at least one reply.
  bool IsWebConnect(const char* pszHost) noexcept;
  // -1 no reply, 1 to 4 a speed grade, 0 when ping cannot be started.
  int GetInternetGrade(const char* pszHost) noexcept;
  // Starts the browser with the URL; false whether or not it started.
  bool OnOpen(const char* pszUrl) noexcept;
  // bUseHttp: whether the URL can be opened; otherwise IsWebConnect of it.
  bool CheckWebState(const char* pszUrl, bool bUseHttp) noexcept;
  // true when pszHost resolves to the address text pszAddress.
  bool CheckDNS(const char* pszAddress, const char* pszHost) noexcept;
  // The first IPv4 address of the host in dotted decimal, or empty.
  ProbeText GetIpFromDNS(const char* pszHost) noexcept;
  // true when a TCP connection to host:port succeeds.
  bool CheckTelnet(const char* pszHost, const char* pszPort) noexcept;
};
