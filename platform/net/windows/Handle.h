#pragma once
// Owned Windows handles.
#include <windows.h>

#include <memory>

namespace plat::net {

struct HandleCloser {
  void operator()(HANDLE h) const { ::CloseHandle(h); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// Closes the two handles CreateProcess returns.
inline void ReleaseProcessInformation(const PROCESS_INFORMATION& pi) {
  UniqueHandle hProcess(pi.hProcess);
  UniqueHandle hThread(pi.hThread);
}

}  // namespace plat::net
