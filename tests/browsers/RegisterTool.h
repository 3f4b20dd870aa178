#pragma once
// Runs the real varnel-register program and collects what it printed.
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/Environment.h"
#include "platform/Process.h"
#include "tests/support/ChildOutput.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestFiles.h"

namespace register_test {

struct ToolRun {
  int exitCode = -1;
  std::string output;
};

inline ToolRun RunRegister(const std::vector<std::string>& args) {
  plat::ChildProcess tool;
  ToolRun run;
  if (!tool.Start(VARNEL_REGISTER_PROGRAM, args)) return run;
  tool.CloseInput();
  run.output = testing_support::ReadToEnd(tool);
  run.exitCode = tool.Wait();
  return run;
}

// A fresh folder for one test, removed afterwards; its name is its own, as
// other builds may run the same tests at the same time.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name) : path_(testing_support::MakeTestFolder("varnel-register-" + name + "-")) {}
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  // A stand-in host program: the tool only needs the file to exist.
  std::filesystem::path Host(const std::string& fileName) const {
    std::filesystem::path host = path_ / "bin" / fileName;
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host) << "host";
    return host;
  }

 private:
  std::filesystem::path path_;
};

// Sets environment variables for one test and puts the old values back.
class EnvironmentFor {
 public:
  EnvironmentFor(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      plat::SetEnvironmentValue(name, value);
    }
  }
  ~EnvironmentFor() {
    for (const auto& [name, value] : saved_) plat::SetEnvironmentValue(name.c_str(), value ? value->c_str() : nullptr);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace register_test
