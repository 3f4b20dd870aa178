// ping from iputils, started by its full path without a shell; four echo
// requests as the Windows ping sends by default.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/core/linux/Descriptor.h"
#include "platform/net/NetProbe.h"
#include "platform/net/linux/CommandPath.h"

extern char** environ;

namespace plat::net {

using linux_impl::Descriptor;

namespace {

// A posix_spawn object, destroyed only when its init succeeded.
template <typename T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnObject {
 public:
  SpawnObject() { m_bReady = Init(&m_object) == 0; }
  ~SpawnObject() {
    if (m_bReady) Destroy(&m_object);
  }
  SpawnObject(const SpawnObject&) = delete;
  SpawnObject& operator=(const SpawnObject&) = delete;
  bool IsReady() const { return m_bReady; }
  T* Get() { return &m_object; }

 private:
  T m_object;
  bool m_bReady = false;
};

using SpawnActions =
    SpawnObject<posix_spawn_file_actions_t, ::posix_spawn_file_actions_init, ::posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnObject<posix_spawnattr_t, ::posix_spawnattr_init, ::posix_spawnattr_destroy>;

}  // namespace

struct PingProcess::Impl {
  Descriptor fdOutput;
  pid_t pid = -1;

  ~Impl() {
    fdOutput.Close();
    if (pid <= 0) return;
    // Until reaped the pid stays ours, so the signal cannot reach another
    // process. A ping we stopped reading would die of SIGPIPE at its next
    // line anyway; ending it now lets us reap it without waiting.
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
};

PingProcess::PingProcess() : impl_(std::make_unique<Impl>()) {}
PingProcess::~PingProcess() = default;

bool PingProcess::Start(const char* pszHost) {
  std::string strPing;
  if (!FindInPath("ping", strPing)) return false;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  impl_->fdOutput = Descriptor(fds[0]);
  Descriptor fdWrite(fds[1]);

  SpawnActions actions;
  SpawnAttributes attributes;
  if (!actions.IsReady() || !attributes.IsReady()) return false;
  // Only the standard output is ours to read; ping's diagnostics must not
  // reach the host's streams.
  if (::posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0) != 0 ||
      ::posix_spawn_file_actions_adddup2(actions.Get(), fdWrite.get(), 1) != 0 ||
      ::posix_spawn_file_actions_addopen(actions.Get(), 2, "/dev/null", O_WRONLY, 0) != 0)
    return false;
  // The host may ignore SIGPIPE or block signals; ping gets the defaults.
  sigset_t setDefault;
  sigset_t setEmpty;
  ::sigemptyset(&setDefault);
  ::sigaddset(&setDefault, SIGPIPE);
  ::sigemptyset(&setEmpty);
  if (::posix_spawnattr_setsigdefault(attributes.Get(), &setDefault) != 0 ||
      ::posix_spawnattr_setsigmask(attributes.Get(), &setEmpty) != 0 ||
      ::posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) != 0)
    return false;

  char szPing[] = "ping";
  char szCount[] = "-c";
  char szFour[] = "4";
  char* argv[] = {szPing, szCount, szFour, const_cast<char*>(pszHost), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, strPing.c_str(), actions.Get(), attributes.Get(), argv, environ) != 0) return false;
  impl_->pid = pid;
  return true;
}

std::size_t PingProcess::Read(char* pbBuffer, std::size_t cbBuffer) {
  if (impl_->fdOutput.get() < 0) return 0;
  for (;;) {
    ssize_t n = ::read(impl_->fdOutput.get(), pbBuffer, cbBuffer);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

}  // namespace plat::net
