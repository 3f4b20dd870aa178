// The maker of a new container on Windows: a process id and the process's
// creation time, which tells a reused id apart (and is unique across boots).
#include "platform/crypto/provider/MakerProcess.h"

#include <windows.h>

#include <memory>

namespace plat::crypto_provider {
namespace {

struct HandleCloser {
  void operator()(HANDLE h) const { ::CloseHandle(h); }
};

// The creation time, -1 when the process is gone, 0 when it cannot be told.
std::int64_t Started(HANDLE process) {
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  ::DWORD code = 0;
  if (::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE) return -1;
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(created.dwHighDateTime) << 32 | created.dwLowDateTime);
}

}  // namespace

const MakerProcess& ThisProcess() {
  static const MakerProcess self{std::string(), static_cast<std::int64_t>(::GetCurrentProcessId()),
                                 Started(::GetCurrentProcess())};
  return self;
}

bool StillRunning(const MakerProcess& maker) {
  if (maker.pid <= 0) return true;
  std::unique_ptr<void, HandleCloser> process(
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<::DWORD>(maker.pid)));
  if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  std::int64_t started = Started(process.get());
  if (started == -1) return false;
  return started == 0 || maker.started == 0 || started == maker.started;
}

}  // namespace plat::crypto_provider
