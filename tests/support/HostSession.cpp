/*
 * Runs the host as a child process and trades framed messages with it: Call pairs one request with
 * one response, and Drain collects what is left.
 */
#include "tests/support/HostSession.h"

#include "tests/support/ChildOutput.h"

namespace testing_support {

std::string HostProgram() { return VARNEL_HOST_PROGRAM; }

HostSession::HostSession(const std::vector<std::string>& args) : HostSession(HostProgram(), args) {}

HostSession::HostSession(const std::string& program, const std::vector<std::string>& args) {
  // A failed start does not throw; callers learn of it from started().
  started_ = child_.Start(program, args);
}

std::string HostSession::Call(const std::string& json) {
  std::string body;
  if (!SendRequest(json) || !Receive(&body)) return std::string();
  return body;
}

// Blocks until the host closes its output, so close its input or end it first.
std::string HostSession::Drain() { return ReadToEnd(child_); }

}  // namespace testing_support
