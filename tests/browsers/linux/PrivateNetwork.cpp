/*
 * Moves the process into a network namespace where loopback is the only interface.
 * EnterPrivateNetwork tries a plain unshare first and falls back to one with a user namespace.
 * LoopbackUp then sets the interface flags, and OnlyLoopback confirms the result from the kernel's
 * own table.
 */
#include "tests/browsers/linux/PrivateNetwork.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace browsers {
namespace {

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  // The flush makes the write happen here, so a refusal by the kernel shows in the result.
  return static_cast<bool>(out.flush());
}

bool LoopbackUp() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (ok) {
    // The flags were read first, so the others keep their values.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool EnterPrivateNetwork(std::string* pWhy) {
  if (::unshare(CLONE_NEWNET) != 0) {
    // Both ids are read before the unshare, because in a user namespace without a map they would
    // come back as the overflow id.
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      *pWhy = std::string("cannot create a network namespace: ") + std::strerror(errno);
      return false;
    }
    // Root inside, so that the loopback can be brought up.
    WriteFile("/proc/self/setgroups", "deny");
    // An unprivileged process may write gid_map only once setgroups is denied. For uid 1000 the
    // line is "0 1000 1": 0 inside, 1000 outside, a range of one.
    if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
      *pWhy = "cannot map the user into the new user namespace";
      return false;
    }
  }
  if (!LoopbackUp()) {
    *pWhy = std::string("cannot bring up lo: ") + std::strerror(errno);
    return false;
  }
  if (!OnlyLoopback()) {
    *pWhy = "the new network namespace shows interfaces besides lo";
    return false;
  }
  return true;
}

bool OnlyLoopback() {
  // /proc/self/net follows this process's namespace (sysfs would not).
  std::ifstream in("/proc/self/net/dev");
  std::string line;
  int interfaces = 0;
  bool sawLoopback = false;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n < 2) continue;  // two header lines
    // A line like "    lo: 0 0" is cut at the colon and loses its leading blanks, leaving "lo".
    std::string name = line.substr(0, line.find(':'));
    name.erase(0, name.find_first_not_of(' '));
    ++interfaces;
    sawLoopback = sawLoopback || name == "lo";
  }
  return interfaces == 1 && sawLoopback;
}

}  // namespace browsers
