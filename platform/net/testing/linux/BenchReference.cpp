// Plain reference loops for the benchmark, written without any of the
// module's code.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/net/testing/NetTesting.h"

extern char** environ;

namespace plat::net::testing {

bool TimeFirstPingReply(const char* pszHost, double& dSeconds) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  char szPing[] = "ping";
  char szCount[] = "-c";
  char szFour[] = "4";
  char* argv[] = {szPing, szCount, szFour, const_cast<char*>(pszHost), nullptr};
  pid_t pid = -1;
  auto tStart = std::chrono::steady_clock::now();
  int rc = ::posix_spawnp(&pid, "ping", &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  bool bReply = false;
  if (rc == 0) {
    std::string strOutput;
    char ach[4096];
    ssize_t n;
    while (!bReply && (n = ::read(fds[0], ach, sizeof ach)) > 0) {
      strOutput.append(ach, static_cast<std::size_t>(n));
      std::size_t nLine = strOutput.find("ttl=");
      bReply = nLine != std::string::npos && strOutput.find('\n', nLine) != std::string::npos;
    }
  }
  // Stopping and reaping ping is part of the work: IsWebConnect leaves no
  // process behind either.
  ::close(fds[0]);
  if (rc == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
  return bReply;
}

bool TimePlainConnects(std::uint16_t wPort, int nCount, double& dSeconds) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(wPort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool bAll = true;
  auto tStart = std::chrono::steady_clock::now();
  for (int i = 0; i < nCount; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd < 0) return false;
    // A failed connect makes the result false but the remaining rounds still run, so dSeconds
    // covers nCount rounds. Without a socket the function returns at once and leaves dSeconds
    // unset.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) bAll = false;
    ::close(fd);
  }
  dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
  return bAll;
}

}  // namespace plat::net::testing
