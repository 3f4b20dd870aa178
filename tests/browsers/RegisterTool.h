#pragma once
// Runs the real varnel-register program and collects what it printed.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Process.h"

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
  char buffer[4096];
  for (std::size_t n; (n = tool.ReadExactly(buffer, sizeof buffer)) != 0;) run.output.append(buffer, n);
  run.exitCode = tool.Wait();
  return run;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder for one test, removed afterwards; its name is its own, as
// other builds may run the same tests at the same time.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name)
      : path_(std::filesystem::temp_directory_path() /
              ("varnel-register-" + name + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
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

}  // namespace register_test
