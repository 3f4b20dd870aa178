/*
 * Supplies the same test helpers over Winsock, with SOCKET values carried as SocketHandle. The
 * socket calls need Winsock started, so callers keep a SocketSession alive around them, as
 * LoopbackServer and FindClosedPort do. The interface check asks the IP helper library instead and
 * needs no session.
 */
#include <winsock2.h>
#include <iphlpapi.h>

#include <vector>

#include "platform/net/testing/NetTesting.h"
#include "platform/net/testing/TestSockets.h"

namespace plat::net::testing {

SocketHandle ListenLoopback(std::uint16_t& wPort) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kNoSocket;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  int cb = sizeof addr;
  // Bind receives port 0 and lets the system choose; getsockname replaces it with the real port,
  // which is returned in host byte order.
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, SOMAXCONN) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &cb) != 0) {
    ::closesocket(s);
    return kNoSocket;
  }
  wPort = ::ntohs(addr.sin_port);
  return static_cast<SocketHandle>(s);
}

SocketHandle AcceptClient(SocketHandle sListener) {
  SOCKET s = ::accept(static_cast<SOCKET>(sListener), nullptr, nullptr);
  return s == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(s);
}

long ReceiveSome(SocketHandle s, char* pb, std::size_t cb) {
  return ::recv(static_cast<SOCKET>(s), pb, static_cast<int>(cb), 0);
}

bool SendAll(SocketHandle s, const char* pb, std::size_t cb) {
  while (cb != 0) {
    int n = ::send(static_cast<SOCKET>(s), pb, static_cast<int>(cb), 0);
    if (n <= 0) return false;
    // send may take only part: if 4 of 10 bytes go out, the next round starts 4 further on with 6
    // left.
    pb += n;
    cb -= static_cast<std::size_t>(n);
  }
  return true;
}

void CloseSocket(SocketHandle s) { ::closesocket(static_cast<SOCKET>(s)); }

bool IsLoopbackOnlyNetwork() {
  ULONG cb = 16384;
  std::vector<unsigned char> vecBuffer;
  ULONG rc;
  // On overflow the call writes the size it needs into cb, and the next round enlarges the buffer
  // to that. It repeats because the adapters may change between calls.
  do {
    vecBuffer.resize(cb);
    rc = ::GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(vecBuffer.data()), &cb);
  } while (rc == ERROR_BUFFER_OVERFLOW);
  // No adapters at all also counts as loopback only, since nothing can leave the machine.
  if (rc == ERROR_NO_DATA) return true;
  if (rc != NO_ERROR) return false;
  for (auto* p = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(vecBuffer.data()); p != nullptr; p = p->Next)
    if (p->IfType != IF_TYPE_SOFTWARE_LOOPBACK) return false;
  return true;
}

// Windows keeps no zombie processes: the module closes the handles of what it starts.
bool HasZombieChild() { return false; }

}  // namespace plat::net::testing
