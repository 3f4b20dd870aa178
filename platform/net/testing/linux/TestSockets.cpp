/*
 * Supplies the socket calls behind the loopback servers, plus checks of the network interfaces and
 * of unreaped children. Descriptors travel as SocketHandle, with kNoSocket for failure. Accept,
 * receive and send repeat a call that a signal interrupted, so callers see only real results.
 */
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net/testing/NetTesting.h"
#include "platform/net/testing/TestSockets.h"

namespace plat::net::testing {

SocketHandle ListenLoopback(std::uint16_t& wPort) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return kNoSocket;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t cb = sizeof addr;
  // The zeroed port asks the system to choose one at bind; getsockname then writes the chosen port
  // back into addr.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &cb) != 0) {
    ::close(fd);
    return kNoSocket;
  }
  wPort = ntohs(addr.sin_port);
  return fd;
}

SocketHandle AcceptClient(SocketHandle sListener) {
  for (;;) {
    int fd = ::accept4(static_cast<int>(sListener), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return fd;
    // ECONNABORTED means that a client gave up before it was accepted; the listener still works,
    // so the wait goes on.
    if (errno != EINTR && errno != ECONNABORTED) return kNoSocket;
  }
}

long ReceiveSome(SocketHandle s, char* pb, std::size_t cb) {
  for (;;) {
    ssize_t n = ::recv(static_cast<int>(s), pb, cb, 0);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

bool SendAll(SocketHandle s, const char* pb, std::size_t cb) {
  while (cb != 0) {
    // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE, which by
    // default ends the process.
    ssize_t n = ::send(static_cast<int>(s), pb, cb, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pb += n;
    cb -= static_cast<std::size_t>(n);
  }
  return true;
}

void CloseSocket(SocketHandle s) { ::close(static_cast<int>(s)); }

bool IsLoopbackOnlyNetwork() {
  struct if_nameindex* pInterfaces = ::if_nameindex();
  if (pInterfaces == nullptr) return false;
  bool bOnlyLoopback = true;
  // The array ends with an entry whose index is 0.
  for (const struct if_nameindex* p = pInterfaces; p->if_index != 0; ++p)
    if (std::strcmp(p->if_name, "lo") != 0) bOnlyLoopback = false;
  ::if_freenameindex(pInterfaces);
  return bOnlyLoopback;
}

bool HasZombieChild() {
  // Zeroed so that si_pid stays 0 when children exist but none has ended.
  siginfo_t info{};
  // WNOWAIT: look without reaping.
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

}  // namespace plat::net::testing
