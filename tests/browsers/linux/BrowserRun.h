#pragma once
// One browser run for the tests: a fresh profile, the test extension, the
// host registered for it with the installed varnel-register, the browser
// started headless on the test page, and everything ended afterwards.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/browsers/linux/Processes.h"
#include "tests/browsers/linux/TestServer.h"

namespace browsers {

enum class BrowserKind { Chromium, Firefox };

// Where the build put what the runs need.
struct BuildPaths {
  std::string sourceDir;     // the tests' extension and page
  std::string registerTool;  // varnel-register
  std::string chromium;      // the Chromium program
  std::string firefox;       // the Firefox program
  std::string webExt;        // web-ext, which installs an extension into Firefox for one run
};

class BrowserRun {
 public:
  BrowserRun(BrowserKind kind, BuildPaths paths, std::string workDir);
  ~BrowserRun();
  BrowserRun(const BrowserRun&) = delete;
  BrowserRun& operator=(const BrowserRun&) = delete;

  // Why this browser cannot run here (not installed); empty when it can.
  std::string Unavailable() const;
  // Lays out the profile and the extension; false with the reason.
  bool Prepare(std::string* pWhy);
  // Registers host under name for the test extension, as an integrator would.
  bool Register(const std::string& name, const std::string& host, std::string* pWhy);
  // Starts the page server and the browser; true once the extension answers.
  bool Start(std::chrono::milliseconds limit, std::string* pWhy);
  // Has the extension run one step (JSON); its result (JSON) or nullopt after the limit.
  std::optional<std::string> Run(const std::string& step, std::chrono::milliseconds limit);
  // Ends the browser and all it started.
  void Stop();
  // The last part of the browser's output, for failure messages.
  std::string LogTail() const;
  std::string Dir(const std::string& name) const { return workDir_ + "/" + name; }

 private:
  std::vector<std::string> Environment() const;
  std::vector<std::string> BrowserCommand(const std::string& url) const;

  const BrowserKind kind_;
  const BuildPaths paths_;
  const std::string workDir_;
  std::string tmpDir_;  // short, for the browser's sockets
  std::string extensionId_;  // the id under which the browser knows the test extension
  std::unique_ptr<TestServer> server_;
  Program browser_;
};

}  // namespace browsers
