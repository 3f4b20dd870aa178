// The resident memory of a program that loads the module, uses it and
// unloads it again, 1,000 times over a store of one certificate with its
// key: every 100 loads, and its growth over the second half.
//   pkcs11_load_bench <our module> <store tool> [cycles]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <utility>
#include <vector>

#include "bench/pkcs11/BenchFolder.h"
#include "tests/pkcs11/Fixture.h"
#include "tests/pkcs11/LoadCycle.h"

namespace {

namespace fs = std::filesystem;

constexpr char kEnhancedProvider[] = "Microsoft Enhanced Cryptographic Provider v1.0";
constexpr int kCheckpointEvery = 100;

void WriteFile(const fs::path& path, const std::string& bytes) { pkcs11_bench::WriteFile(path, bytes.data(), bytes.size()); }

// One certificate with its RSA-2048 key in our stores, placed by the store tool.
bool FillOurStores(const std::string& storeTool, const fs::path& work) {
  pkcs11_fixture::Key key = pkcs11_fixture::NewRsaKey(2048);
  pkcs11_fixture::Bytes der = pkcs11_fixture::IssueCertificate("Bench User", key.get(), "Bench User", key.get(), 1, false);
  WriteFile(work / "user.pem", pkcs11_fixture::PrivateKeyPem(key.get()));
  WriteFile(work / "user.der", std::string(der.begin(), der.end()));
  std::string commands = std::string("import-key\t") + kEnhancedProvider + "\tbench\t1\t" + (work / "user.pem").string() +
                         "\nadd-user\t" + (work / "user.der").string() + "\t" + kEnhancedProvider + "\tbench\t1\n";
  return pkcs11_bench::RunStoreTool(storeTool, commands);
}

// The resident set of this process, in KiB.
long ResidentKib() {
  long pages = 0;
  long resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

long ResidentAfter(const std::vector<std::pair<int, long>>& residents, int cycle) {
  for (const auto& [at, kib] : residents) {
    if (at >= cycle) return kib;
  }
  return residents.back().second;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: pkcs11_load_bench <our module> <store tool> [cycles]\n";
    return 2;
  }
  int cycles = argc > 3 ? std::atoi(argv[3]) : 1000;
  pkcs11_bench::BenchFolder folder("varnel-pkcs11-load-bench-");
  const fs::path& work = folder.path();
  if (!FillOurStores(argv[2], work)) {
    std::cerr << "the store tool failed\n";
    return 1;
  }
  // The first loads settle what the process keeps once (heap, caches, the
  // pages of the module touched); what follows must stay flat.
  std::vector<std::pair<int, long>> residents;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    if (!pkcs11_fixture::UseModuleOnce(argv[1])) {
      std::cerr << "load " << cycle << " failed\n";
      return 1;
    }
    if (cycle == 1 || cycle == cycles || cycle % kCheckpointEvery == 0) residents.emplace_back(cycle, ResidentKib());
  }
  std::printf("resident memory of a program loading, using and unloading the module, after so many loads (KiB)\n ");
  for (const auto& [cycle, kib] : residents) std::printf(" %d: %ld", cycle, kib);
  long half = ResidentAfter(residents, cycles / 2);
  long last = residents.back().second;
  std::printf("\n  growth over the last %d loads: %ld KiB (%.1f bytes a load)\n", cycles - cycles / 2, last - half,
              static_cast<double>(last - half) * 1024.0 / (cycles - cycles / 2));
  return 0;
}
