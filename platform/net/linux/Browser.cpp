// Opening a page: Microsoft Edge where installed, else the desktop's default
// browser through xdg-open. The browser is detached from the host: a
// short-lived intermediate child starts it and is reaped at once, so the
// browser belongs to init and no zombie stays behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/core/linux/Descriptor.h"
#include "platform/net/NetProbe.h"
#include "platform/net/linux/CommandPath.h"

namespace plat::net {

using linux_impl::Descriptor;

namespace {

bool FindBrowser(std::string& strPath) {
  if (FindInPath("microsoft-edge-stable", strPath) || FindInPath("microsoft-edge", strPath)) return true;
  strPath = "/opt/microsoft/msedge/msedge";
  if (IsExecutable(strPath)) return true;
  return FindInPath("xdg-open", strPath);
}

// Runs in the grandchild: only async-signal-safe calls, as the host may have
// other threads.
[[noreturn]] void ExecDetached(int fdNull, char* const argv[]) {
  ::setsid();
  sigset_t setEmpty;
  ::sigemptyset(&setEmpty);
  ::sigprocmask(SIG_SETMASK, &setEmpty, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  ::dup2(fdNull, 0);
  ::dup2(fdNull, 1);
  ::dup2(fdNull, 2);
  // Like a Windows start without handle inheritance.
  ::close_range(3, ~0U, 0);
  ::execv(argv[0], argv);
  ::_exit(127);
}

}  // namespace

bool StartBrowser(const char* pszUrl) {
  std::string strProgram;
  if (!FindBrowser(strProgram)) return false;
  Descriptor fdNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (fdNull.get() < 0) return false;
  char* const argv[] = {strProgram.data(), const_cast<char*>(pszUrl), nullptr};
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (::fork() == 0) ExecDetached(fdNull.get(), argv);
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace plat::net
