#pragma once
// The few listening-side socket calls the loopback servers need.
#include <cstddef>
#include <cstdint>

namespace plat::net::testing {

using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// A listener on 127.0.0.1 at a port the system picks; kNoSocket on failure.
SocketHandle ListenLoopback(std::uint16_t& wPort);
SocketHandle AcceptClient(SocketHandle sListener);
// Bytes received, 0 at the end, negative on failure.
long ReceiveSome(SocketHandle s, char* pb, std::size_t cb);
bool SendAll(SocketHandle s, const char* pb, std::size_t cb);
void CloseSocket(SocketHandle s);

}  // namespace plat::net::testing
