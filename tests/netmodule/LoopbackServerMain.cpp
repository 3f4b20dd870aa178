// Loopback servers for the Lua test scripts, which start this program with
// io.popen: prints "<listener port> <web port> <stop port>" and serves until
// something connects to the stop port (or a minute has passed).
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/net/testing/NetTesting.h"

int main() {
  using plat::net::testing::LoopbackServer;
  LoopbackServer listener(LoopbackServer::Kind::Accept);
  LoopbackServer web(LoopbackServer::Kind::Http);
  LoopbackServer stop(LoopbackServer::Kind::Accept);
  if (!listener.Start() || !web.Start() || !stop.Start()) return 1;
  std::printf("%u %u %u\n", listener.Port(), web.Port(), stop.Port());
  std::fflush(stdout);
  for (int i = 0; i < 6000 && stop.Connections() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return 0;
}
