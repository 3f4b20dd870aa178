#pragma once
// A child program with pipes on its standard input and output, for the
// client tool and the tests that drive the host as a real process.
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace plat {

class ChildProcess {
 public:
  ChildProcess();
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts program with args (UTF-8); stdin and stdout are pipes, stderr is
  // inherited. false when it cannot be started.
  bool Start(const std::string& program, const std::vector<std::string>& args);
  // Writes all bytes; false on a broken pipe.
  bool WriteAll(const void* data, std::size_t size);
  // Reads exactly size bytes; returns the count read before end of output.
  std::size_t ReadExactly(void* data, std::size_t size);
  // Closes the child's standard input (end of input for the child).
  void CloseInput();
  // Closes our end of the child's standard output.
  void CloseOutput();
  // Ends the child at once, with no clean-up on its side (kill -9).
  void Kill();
  // Waits for the child to end; its exit code (as a 32-bit value).
  int Wait();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
