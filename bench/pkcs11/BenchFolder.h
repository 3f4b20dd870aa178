#pragma once
// The work folder of a module benchmark: our stores, registry hive and key
// containers in it (the environment points there), gone with the object;
// and the store tool that fills them in a process of its own.
#include <filesystem>
#include <string>

namespace pkcs11_bench {

class BenchFolder {
 public:
  // <temporary folder>/<prefix><pid>
  explicit BenchFolder(const std::string& prefix);
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;
  ~BenchFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const void* data, std::size_t size);

// Runs the store tool over its commands (one a line); true when it says ok.
bool RunStoreTool(const std::string& storeTool, const std::string& commands);

}  // namespace pkcs11_bench
