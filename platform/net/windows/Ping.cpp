// The system's ping.exe with its standard output in an anonymous pipe.
// It is named by its full path in the system folder: by bare name it would
// first be looked up beside the host program and in the current folder,
// where any file called ping.exe would be started instead.
#include <windows.h>

#include <array>
#include <cstdio>

#include "platform/net/NetProbe.h"
#include "platform/net/windows/Handle.h"

namespace plat::net {

struct PingProcess::Impl {
  UniqueHandle hRead;
};

PingProcess::PingProcess() : impl_(std::make_unique<Impl>()) {}
PingProcess::~PingProcess() = default;

bool PingProcess::Start(const char* pszHost) {
  std::array<char, MAX_PATH> achPing{};
  const UINT cchSystemDir = ::GetSystemDirectoryA(achPing.data(), MAX_PATH);
  if (cchSystemDir == 0 || cchSystemDir >= MAX_PATH) return false;
  const int cchPing = std::snprintf(achPing.data() + cchSystemDir, MAX_PATH - cchSystemDir, "\\ping.exe");
  if (cchPing < 0 || static_cast<std::size_t>(cchPing) >= MAX_PATH - cchSystemDir) return false;

  std::array<char, 1024> achCommandLine{};
  int cch = std::snprintf(achCommandLine.data(), achCommandLine.size(), "ping %s", pszHost);
  // A host that does not fit must not reach ping cut short.
  if (cch < 0 || static_cast<std::size_t>(cch) >= achCommandLine.size()) return false;

  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof sa;
  sa.bInheritHandle = TRUE;
  HANDLE hRead = nullptr;
  HANDLE hWrite = nullptr;
  if (!::CreatePipe(&hRead, &hWrite, &sa, 1024)) return false;
  impl_->hRead.reset(hRead);
  UniqueHandle hWriteEnd(hWrite);
  // Only the write end is ping's: were the read end inherited too, closing
  // ours would never break ping's pipe.
  if (!::SetHandleInformation(hRead, HANDLE_FLAG_INHERIT, 0)) {
    impl_->hRead.reset();
    return false;
  }

  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  si.wShowWindow = SW_HIDE;
  si.hStdOutput = hWrite;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessA(achPing.data(), achCommandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    impl_->hRead.reset();
    return false;
  }
  ReleaseProcessInformation(pi);
  return true;
}

std::size_t PingProcess::Read(char* pbBuffer, std::size_t cbBuffer) {
  if (!impl_->hRead) return 0;
  DWORD cbRead = 0;
  if (!::ReadFile(impl_->hRead.get(), pbBuffer, static_cast<DWORD>(cbBuffer), &cbRead, nullptr)) return 0;
  return cbRead;
}

}  // namespace plat::net
