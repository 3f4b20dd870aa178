#include "bench/pkcs11/BenchFolder.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/Process.h"
#include "tests/support/ChildOutput.h"

namespace pkcs11_bench {

BenchFolder::BenchFolder(const std::string& prefix)
    : path_(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
  std::filesystem::create_directories(path_);
  setenv("VARNEL_DATA_DIR", (path_ / "user").c_str(), 1);
  setenv("VARNEL_MACHINE_DATA_DIR", (path_ / "machine").c_str(), 1);
  setenv("VARNEL_REGISTRY_DIR", (path_ / "registry").c_str(), 1);
}

BenchFolder::~BenchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::filesystem::path& path, const void* data, std::size_t size) {
  std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

bool RunStoreTool(const std::string& storeTool, const std::string& commands) {
  plat::ChildProcess tool;
  if (!tool.Start(storeTool, {})) return false;
  tool.WriteAll(commands.data(), commands.size());
  tool.CloseInput();
  std::string said = testing_support::ReadToEnd(tool);
  return tool.Wait() == 0 && said.find("ok") != std::string::npos;
}

}  // namespace pkcs11_bench
