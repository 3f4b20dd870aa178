// Name resolution and TCP connects with Winsock.
#include <winsock2.h>

#include <cstring>

#include "platform/net/HostEntry.h"
#include "platform/net/NetProbe.h"

namespace plat::net {
namespace {

in_addr ToInAddr(const Ipv4Address& addr) {
  in_addr in{};
  std::memcpy(&in.s_addr, addr.abyOctets.data(), addr.abyOctets.size());
  return in;
}

// Must hold a valid socket, so ConnectTcp creates it after the INVALID_SOCKET check. A copy would
// close the same socket twice.
struct SocketCloser {
  SOCKET s;
  ~SocketCloser() { ::closesocket(s); }
};

}  // namespace

SocketSession::SocketSession() {
  WSADATA data;
  m_bReady = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

// WSACleanup has to pair with a successful WSAStartup, so a failed start is not undone.
SocketSession::~SocketSession() {
  if (m_bReady) ::WSACleanup();
}

bool ParseIpv4(const char* pszText, Ipv4Address& addr) {
  unsigned long a = ::inet_addr(pszText);
  if (a == INADDR_NONE) return false;
  std::memcpy(addr.abyOctets.data(), &a, addr.abyOctets.size());
  return true;
}

bool ResolveHostName(const char* pszHost, std::vector<Ipv4Address>& vecAddresses) {
  return CollectAddresses(::gethostbyname(pszHost), AF_INET, vecAddresses);
}

bool ResolveHostAddress(const Ipv4Address& addr, std::vector<Ipv4Address>& vecAddresses) {
  in_addr in = ToInAddr(addr);
  return CollectAddresses(::gethostbyaddr(reinterpret_cast<const char*>(&in), 4, AF_INET), AF_INET, vecAddresses);
}

// Blocks until the connect succeeds or fails. The connection is closed on return; only the answer
// is kept.
bool ConnectTcp(const Ipv4Address& addr, std::uint16_t wPort) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  SocketCloser closer{s};
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = ::htons(wPort);
  target.sin_addr = ToInAddr(addr);
  return ::connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
}

}  // namespace plat::net
