// Name resolution and TCP connects with the BSD socket calls.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/core/linux/Descriptor.h"
#include "platform/net/HostEntry.h"
#include "platform/net/NetProbe.h"

namespace plat::net {

using linux_impl::Descriptor;

namespace {

in_addr ToInAddr(const Ipv4Address& addr) {
  in_addr in{};
  std::memcpy(&in.s_addr, addr.abyOctets.data(), addr.abyOctets.size());
  return in;
}

// A connect interrupted by a signal goes on in the background: wait for it.
bool FinishInterruptedConnect(int fd) {
  pollfd pfd{fd, POLLOUT, 0};
  int rc;
  while ((rc = ::poll(&pfd, 1, -1)) < 0 && errno == EINTR) {
  }
  if (rc != 1) return false;
  // Being writable only says that the attempt has ended; SO_ERROR tells how, with 0 for connected.
  int error = 0;
  socklen_t cb = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &cb) == 0 && error == 0;
}

}  // namespace

SocketSession::SocketSession() : m_bReady(true) {}
SocketSession::~SocketSession() = default;

bool ParseIpv4(const char* pszText, Ipv4Address& addr) {
  in_addr_t a = ::inet_addr(pszText);
  if (a == INADDR_NONE) return false;
  std::memcpy(addr.abyOctets.data(), &a, addr.abyOctets.size());
  return true;
}

bool ResolveHostName(const char* pszHost, std::vector<Ipv4Address>& vecAddresses) {
  // The resolver answers in storage its next call may overwrite, so the addresses are copied out
  // at once. A failed lookup gives null, which clears the list and returns false.
  return CollectAddresses(::gethostbyname(pszHost), AF_INET, vecAddresses);
}

bool ResolveHostAddress(const Ipv4Address& addr, std::vector<Ipv4Address>& vecAddresses) {
  in_addr in = ToInAddr(addr);
  return CollectAddresses(::gethostbyaddr(&in, sizeof in, AF_INET), AF_INET, vecAddresses);
}

bool ConnectTcp(const Ipv4Address& addr, std::uint16_t wPort) {
  Descriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
  if (fd.get() < 0) return false;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(wPort);
  target.sin_addr = ToInAddr(addr);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) return true;
  return errno == EINTR && FinishInterruptedConnect(fd.get());
}

}  // namespace plat::net
