#include "tests/browsers/linux/Processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/pidfd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

namespace browsers {
namespace {

using Clock = std::chrono::steady_clock;

// The process groups of the running programs, for the signal handler.
constexpr int kMaxGroups = 16;
// Shared with the signal handler, hence the type. A slot holding 0 is free.
volatile sig_atomic_t g_groups[kMaxGroups];

void Track(pid_t group, bool running) {
  for (auto& slot : g_groups) {
    // One loop serves both directions: a start takes the first free slot, an end frees the slot
    // that holds the group.
    if (running ? slot == 0 : slot == group) {
      slot = running ? group : 0;
      return;
    }
  }
}

void EndGroupsAndDie(int signal) {
  for (auto& slot : g_groups) {
    // A negative pid addresses the whole group. Only async-signal-safe calls are made in this
    // handler.
    if (slot > 0) ::kill(-slot, SIGKILL);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

std::vector<pid_t> AllPids() {
  std::vector<pid_t> pids;
  if (DIR* d = ::opendir("/proc")) {
    while (dirent* e = ::readdir(d)) {
      char* end = nullptr;
      long pid = std::strtol(e->d_name, &end, 10);
      // "1234" is read up to its terminating zero and kept, while "self" stops at its first letter
      // and is skipped.
      if (*end == 0 && pid > 0) pids.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(d);
  }
  return pids;
}

// Fields of /proc/PID/stat after the command name: state and parent.
// A process may end while it is read (ESRCH): plain read(2), which reports
// that, where a stream buffer would throw.
bool ReadStat(pid_t pid, char* state, pid_t* parent) {
  int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1024];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  std::string text(buf, static_cast<std::size_t>(n));
  // The command name may contain parentheses itself, so the last one counts: "7 (a) b) S 1" leaves
  // " S 1".
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  int ppid = 0;
  if (std::sscanf(text.c_str() + close + 1, " %c %d", state, &ppid) != 2) return false;
  *parent = ppid;
  return true;
}

std::vector<pid_t> Descendants(pid_t root) {
  // Each parent read once; the tree is then walked in memory.
  std::multimap<pid_t, pid_t> children;
  for (pid_t pid : AllPids()) {
    char state = 0;
    pid_t parent = 0;
    if (ReadStat(pid, &state, &parent)) children.emplace(parent, pid);
  }
  std::vector<pid_t> found{root};
  // The list grows while it is walked. With 11 below 10 and 12 below 11, {10} becomes {10, 11,
  // 12}, parents before children; the root is then dropped.
  for (std::size_t i = 0; i < found.size(); ++i) {
    auto [first, last] = children.equal_range(found[i]);
    for (auto it = first; it != last; ++it) found.push_back(it->second);
  }
  found.erase(found.begin());
  return found;
}

void ReapAll() {
  // Stops at 0 (children left, none ended) as well as at -1 (no children), so it does not block.
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace

bool TakeChargeOfDescendants() {
  // A closed output pipe must not end us before the programs are ended.
  ::signal(SIGPIPE, SIG_IGN);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, EndGroupsAndDie);
  return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

bool Program::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& logFile) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Must follow the opening of descriptor 1, as it sends errors to the same log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // 0 makes the child's pid its group id, which is why -pid_ reaches the group later.
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> args, vars;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const auto& v : env) vars.push_back(const_cast<char*>(v.c_str()));
  args.push_back(nullptr);
  vars.push_back(nullptr);
  pid_t pid = -1;
  // The pointers borrow the strings of argv and env, which outlive this call. PATH is not
  // searched, so argv[0] must be a path.
  int rc = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), vars.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return false;
  pid_ = pid;
  Track(pid_, true);
  return true;
}

bool Program::Wait(std::chrono::milliseconds limit, int* pExitCode) {
  if (pid_ <= 0) return false;
  // The process's descriptor becomes readable when it ends: the wait ends
  // then, not at a polling tick (the benchmarks time programs by it).
  int fd = ::pidfd_open(pid_, 0);
  if (fd < 0) return false;
  for (auto deadline = Clock::now() + limit;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd entry{fd, POLLIN, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (ready >= 0 || errno != EINTR) break;
  }
  ::close(fd);
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  *pExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  Track(pid_, false);
  pid_ = -1;
  return true;
}

void Program::Stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return;
  // Listed before any signal is sent: once a parent ends, its children move to another parent and
  // are no longer found below pid_.
  std::vector<pid_t> family = Descendants(pid_);
  ::kill(-pid_, SIGTERM);
  for (auto deadline = Clock::now() + grace; Clock::now() < deadline;) {
    // Nonzero also covers -1, when there is nothing left to wait for.
    if (::waitpid(pid_, nullptr, WNOHANG) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  // Helpers that left the group (a native host has a group of its own).
  for (pid_t pid : family) ::kill(pid, SIGKILL);
  Track(pid_, false);
  pid_ = -1;
  ReapAll();
}

void EndDescendants() {
  // A process may start another between the listing and the kill, so the tree is listed again, up
  // to three times.
  for (int round = 0; round < 3; ++round) {
    std::vector<pid_t> left = Descendants(::getpid());
    if (left.empty()) break;
    for (pid_t pid : left) ::kill(pid, SIGKILL);
    // Parents come first in the list. When a child's turn comes, its parent has ended and the
    // child has passed to this process, which can then reap it.
    for (pid_t pid : left) ::waitpid(pid, nullptr, 0);
  }
  ReapAll();
}

std::vector<pid_t> DescendantsRunning(const std::string& exe) {
  // /proc names the program by its real path.
  std::error_code ec;
  const std::string real = std::filesystem::weakly_canonical(exe, ec).string();
  std::vector<pid_t> found;
  for (pid_t pid : Descendants(::getpid())) {
    char target[4096];
    ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
    // readlink adds no terminating zero, so the length comes from n.
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == real && !HasEnded(pid)) found.push_back(pid);
  }
  return found;
}

bool HasEnded(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  // A stat file that cannot be read counts as ended.
  return !ReadStat(pid, &state, &parent) || state == 'Z' || state == 'X';
}

}  // namespace browsers
