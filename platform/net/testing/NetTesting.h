#pragma once
// Test and benchmark support for the network probes: loopback servers, a
// check that the process runs in a private network, and the plain
// reference loops the benchmark compares against. Not part of the module.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace plat::net::testing {

// A TCP server on 127.0.0.1, on a port the system picks, serving on its own
// thread until destroyed. Accept closes each connection at once; Http reads
// one request and answers 200 for "/", 302 to <location> for
// "/redirect?to=<location>", 302 to itself for "/loop" and 404 for any other
// path.
class LoopbackServer {
 public:
  enum class Kind { Accept, Http };
  explicit LoopbackServer(Kind kind);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool Start();
  std::uint16_t Port() const;
  // Connections accepted so far.
  int Connections() const;
  // Http: the head (request line and headers) of the last request.
  std::string LastRequest() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A loopback port on which nothing listens.
bool FindClosedPort(std::uint16_t& wPort);

// true when the only network interface is the loopback one, as inside
// `unshare --net`: then a lookup of an unknown name cannot leave the machine.
bool IsLoopbackOnlyNetwork();

// Whether a child of this process has ended without being reaped (a zombie).
bool HasZombieChild();

// Linux build only.
// Seconds from starting `ping -c 4 <host>` until it has printed its first
// reply line and has been stopped and reaped.
bool TimeFirstPingReply(const char* pszHost, double& dSeconds);
// Seconds for nCount rounds of socket, connect to 127.0.0.1:wPort and close.
bool TimePlainConnects(std::uint16_t wPort, int nCount, double& dSeconds);

}  // namespace plat::net::testing
