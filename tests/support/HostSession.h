#pragma once
// Drives the real host program over pipes, the way a browser does.
#include <string>
#include <vector>

#include "platform/Process.h"
#include "tools/nmclient/FrameClient.h"

namespace testing_support {

// The host program under test (set by the build).
std::string HostProgram();

using frame_client::Frame;
using frame_client::Header;

class HostSession {
 public:
  explicit HostSession(const std::vector<std::string>& args = {});
  // Another program that runs the host (a wrapper that starts it).
  HostSession(const std::string& program, const std::vector<std::string>& args);
  bool started() const { return started_; }
  bool Send(const std::string& bytes) { return child_.WriteAll(bytes.data(), bytes.size()); }
  bool SendRequest(const std::string& json) { return frame_client::SendFrame(child_, json); }
  // The next response body; false when no complete frame arrived.
  bool Receive(std::string* body) { return frame_client::ReceiveFrame(child_, body); }
  // Sends one request and returns its response ("" when none came).
  std::string Call(const std::string& json);
  // Everything the host still writes until it closes its output.
  std::string Drain();
  void CloseInput() { child_.CloseInput(); }
  void CloseOutput() { child_.CloseOutput(); }
  void Kill() { child_.Kill(); }
  int Wait() { return child_.Wait(); }

 private:
  plat::ChildProcess child_;
  bool started_ = false;
};

}  // namespace testing_support
