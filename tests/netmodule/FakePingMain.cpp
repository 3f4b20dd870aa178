// Stands in for ping in the tests: records that it ran (a file named after
// its role in the folder named by LUMET_PING_LOG) and prints one reply with
// an average of 77 ms, which no loopback ping gives (grade 3, not 1).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

int main() {
  if (const char* pszLog = std::getenv("LUMET_PING_LOG"); pszLog != nullptr)
    std::ofstream(std::filesystem::path(pszLog) / LUMET_FAKE_PING_ROLE) << "ran\n";
  std::fputs("Reply from 127.0.0.1: bytes=32 time=77ms TTL=64\r\n"
             "Minimum = 77ms, Maximum = 77ms, Average = 77ms\r\n",
             stdout);
  return 0;
}
