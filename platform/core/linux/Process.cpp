#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Process.h"

extern char** environ;

namespace plat {

struct ChildProcess::Impl {
  pid_t pid = -1;
  int toChild = -1;
  int fromChild = -1;
};

ChildProcess::ChildProcess() : impl_(std::make_unique<Impl>()) {}

ChildProcess::~ChildProcess() {
  CloseInput();
  CloseOutput();
  if (impl_->pid > 0) Wait();
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args) {
  // A peer that closes its input must not kill us with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2];
  int out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return false;
  }
  impl_->pid = pid;
  impl_->toChild = in[1];
  impl_->fromChild = out[0];
  return true;
}

bool ChildProcess::WriteAll(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size != 0) {
    ssize_t n = ::write(impl_->toChild, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::size_t ChildProcess::ReadExactly(void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(impl_->fromChild, p + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

void ChildProcess::CloseInput() {
  if (impl_->toChild >= 0) ::close(impl_->toChild);
  impl_->toChild = -1;
}

void ChildProcess::CloseOutput() {
  if (impl_->fromChild >= 0) ::close(impl_->fromChild);
  impl_->fromChild = -1;
}

void ChildProcess::Kill() {
  if (impl_->pid > 0) ::kill(impl_->pid, SIGKILL);
}

int ChildProcess::Wait() {
  if (impl_->pid <= 0) return -1;
  int status = 0;
  while (::waitpid(impl_->pid, &status, 0) < 0 && errno == EINTR) {
  }
  impl_->pid = -1;
  if (WIFEXITED(status)) return static_cast<signed char>(WEXITSTATUS(status));
  return 128 + WTERMSIG(status);
}

}  // namespace plat
