#pragma once
// The programs a browser test starts, and the end of every one of them.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace browsers {

// Makes this process the reaper of every orphan among its descendants, so
// nothing a browser starts can outlive the test unnoticed, and has a signal
// that ends this process end the programs it started too. Call once, first.
bool TakeChargeOfDescendants();

// A program in a process group of its own, its output going to a log file.
class Program {
 public:
  Program() = default;
  ~Program() { Stop(); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& logFile);
  // Waits for the program to end; false when it did not within the limit.
  bool Wait(std::chrono::milliseconds limit, int* pExitCode);
  // Asks the group to end, then kills it after the grace time; reaps the program.
  void Stop(std::chrono::milliseconds grace = std::chrono::seconds(3));

 private:
  pid_t pid_ = -1;
};

// Ends (by pid: SIGKILL) and reaps every process still descending from this one.
void EndDescendants();

// The running descendants of this process whose program is the file at exe.
std::vector<pid_t> DescendantsRunning(const std::string& exe);
// true when pid is gone or has ended and only waits to be reaped.
bool HasEnded(pid_t pid);

}  // namespace browsers
