#include "platform/crypto/provider/MakerProcess.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace plat::crypto_provider {
namespace {

// Gives an empty string when the file cannot be read, and StillRunning then skips the boot
// comparison.
std::string BootId() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return id;
}

// Field 22 of /proc/<pid>/stat; -1 when there is no such process or it has
// died and waits to be reaped (a killed maker stays a zombie until its
// parent looks), 0 when it cannot be read.
std::int64_t StartTime(std::int64_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "re"), &std::fclose);
  if (!file) return errno == ENOENT ? -1 : 0;
  char buffer[1024];
  std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file.get());
  buffer[n] = 0;
  // The command name in parentheses may hold spaces: count from its end.
  const char* at = std::strrchr(buffer, ')');
  if (at == nullptr) return 0;
  ++at;
  // Field 3, the state: Z for a zombie, X for a process being torn down.
  if (at[0] == ' ' && (at[1] == 'Z' || at[1] == 'X')) return -1;
  for (int field = 3; field < 22; ++field) {
    at = std::strchr(at + 1, ' ');
    if (at == nullptr) return 0;
  }
  return std::strtoll(at + 1, nullptr, 10);
}

}  // namespace

const MakerProcess& ThisProcess() {
  static const MakerProcess self{BootId(), ::getpid(), StartTime(::getpid())};
  return self;
}

bool StillRunning(const MakerProcess& maker) {
  const MakerProcess& self = ThisProcess();
  if (!self.boot.empty() && !maker.boot.empty() && self.boot != maker.boot) return false;
  if (maker.pid <= 0) return true;
  std::int64_t started = StartTime(maker.pid);
  if (started == -1) return false;
  // A differing start time means the pid was reused; a 0 on either side proves nothing and counts
  // as running.
  return started == 0 || maker.started == 0 || started == maker.started;
}

}  // namespace plat::crypto_provider
