// Stands in for the browser in the tests: records how it was started in
// the folder named by LUMET_BROWSER_LOG, then stays running until the test
// releases it.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  const char* pszLog = std::getenv("LUMET_BROWSER_LOG");
  if (pszLog == nullptr) return 2;
  const std::filesystem::path pathLog(pszLog);
  const std::string strRecord = "started-" + std::to_string(std::random_device()());
  {
    std::ofstream out(pathLog / (strRecord + ".tmp"), std::ios::binary);
    out << std::filesystem::path(argv[0]).filename().string() << '\n' << argc - 1 << '\n';
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
  }
  std::error_code ec;
  std::filesystem::rename(pathLog / (strRecord + ".tmp"), pathLog / strRecord, ec);
  for (int i = 0; i < 2000 && !std::filesystem::exists(pathLog / "release"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ofstream(pathLog / "ended") << "ended\n";
  return 0;
}
