#include <windows.h>

#include <string>

#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/core/windows/WideCast.h"

namespace plat {
namespace {

// Quotes one argument the way the C runtime splits command lines.
std::u16string Quote(const std::u16string& a) {
  if (!a.empty() && a.find_first_of(u" \t\"") == std::u16string::npos) return a;
  std::u16string out = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : a) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, u'\\');
  out.push_back(u'"');
  return out;
}

}  // namespace

struct ChildProcess::Impl {
  HANDLE process = nullptr;
  HANDLE toChild = nullptr;
  HANDLE fromChild = nullptr;
};

ChildProcess::ChildProcess() : impl_(std::make_unique<Impl>()) {}

ChildProcess::~ChildProcess() {
  CloseInput();
  CloseOutput();
  if (impl_->process != nullptr) Wait();
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
  if (!::CreatePipe(&inRead, &inWrite, &sa, 0)) return false;
  if (!::CreatePipe(&outRead, &outWrite, &sa, 0)) {
    ::CloseHandle(inRead);
    ::CloseHandle(inWrite);
    return false;
  }
  ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  std::u16string cmd = Quote(Utf8ToU16(program));
  for (const auto& a : args) cmd += u" " + Quote(Utf8ToU16(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = inRead;
  si.hStdOutput = outWrite;
  si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  BOOL ok = ::CreateProcessW(nullptr, win::W(cmd.data()), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  ::CloseHandle(inRead);
  ::CloseHandle(outWrite);
  if (!ok) {
    ::CloseHandle(inWrite);
    ::CloseHandle(outRead);
    return false;
  }
  ::CloseHandle(pi.hThread);
  impl_->process = pi.hProcess;
  impl_->toChild = inWrite;
  impl_->fromChild = outRead;
  return true;
}

bool ChildProcess::WriteAll(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size != 0) {
    ::DWORD n = 0;
    if (!::WriteFile(impl_->toChild, p, static_cast<::DWORD>(size), &n, nullptr) || n == 0) return false;
    p += n;
    size -= n;
  }
  return true;
}

std::size_t ChildProcess::ReadExactly(void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  std::size_t got = 0;
  while (got < size) {
    ::DWORD n = 0;
    if (!::ReadFile(impl_->fromChild, p + got, static_cast<::DWORD>(size - got), &n, nullptr) || n == 0) break;
    got += n;
  }
  return got;
}

void ChildProcess::CloseInput() {
  if (impl_->toChild != nullptr) ::CloseHandle(impl_->toChild);
  impl_->toChild = nullptr;
}

void ChildProcess::CloseOutput() {
  if (impl_->fromChild != nullptr) ::CloseHandle(impl_->fromChild);
  impl_->fromChild = nullptr;
}

void ChildProcess::Kill() {
  if (impl_->process != nullptr) ::TerminateProcess(impl_->process, 137);
}

int ChildProcess::Wait() {
  if (impl_->process == nullptr) return -1;
  ::WaitForSingleObject(impl_->process, INFINITE);
  ::DWORD code = 0;
  ::GetExitCodeProcess(impl_->process, &code);
  ::CloseHandle(impl_->process);
  impl_->process = nullptr;
  return static_cast<int>(code);
}

}  // namespace plat
