#pragma once
// The operating-system mechanisms behind the network probes of the Lua
// module: a ping process whose output we read, name resolution and TCP
// connects over the socket library, an HTTP request, and starting a browser.
// Texts are narrow (the ANSI code page on Windows, bytes on Linux); the
// rules about which texts are acceptable are the caller's.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace plat::net {

// An IPv4 address, first octet first (network order).
struct Ipv4Address {
  std::array<std::uint8_t, 4> abyOctets{};
};

// The system's ping for one host, its standard output read through a pipe.
// Destruction closes our end of the pipe; on Linux it also ends a ping that
// is still running and reaps it, so no zombie stays behind.
class PingProcess {
 public:
  PingProcess();
  ~PingProcess();
  PingProcess(const PingProcess&) = delete;
  PingProcess& operator=(const PingProcess&) = delete;

  // Starts ping with the platform's default count of four echo requests.
  // false when the pipe or the process cannot be created.
  bool Start(const char* pszHost);
  // Reads up to cbBuffer bytes of output; 0 at the end of output or on a
  // read failure.
  std::size_t Read(char* pbBuffer, std::size_t cbBuffer);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The socket library for the duration of one probe (WSAStartup 2.2 and
// WSACleanup on Windows; always ready on Linux).
class SocketSession {
 public:
  SocketSession();
  ~SocketSession();
  SocketSession(const SocketSession&) = delete;
  SocketSession& operator=(const SocketSession&) = delete;
  bool IsReady() const { return m_bReady; }

 private:
  bool m_bReady = false;
};

// Dotted IPv4 text as inet_addr reads it; false when it does not parse
// (255.255.255.255 included, as inet_addr cannot tell it from a failure).
bool ParseIpv4(const char* pszText, Ipv4Address& addr);
// IPv4 addresses of a host name (gethostbyname), in the answer's order.
// false when the name does not resolve or the answer is not IPv4.
bool ResolveHostName(const char* pszHost, std::vector<Ipv4Address>& vecAddresses);
// The addresses listed by the reverse answer for addr (gethostbyaddr).
bool ResolveHostAddress(const Ipv4Address& addr, std::vector<Ipv4Address>& vecAddresses);
// A blocking TCP connect to addr:wPort, closed at once; true when it connected.
bool ConnectTcp(const Ipv4Address& addr, std::uint16_t wPort);

// Requests pszUrl, bypassing any cache, with the module's user agent; true
// when the server answered, whatever the status.
bool OpenUrl(const char* pszUrl);

// Starts the system browser (Edge where installed) with pszUrl as its one
// argument and does not wait for it. true when a start was attempted.
bool StartBrowser(const char* pszUrl);

// The user agent sent by OpenUrl.
inline constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";

}  // namespace plat::net
