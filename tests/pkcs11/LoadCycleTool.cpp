// Loads and unloads the module again and again over the stores the
// environment names; built with LeakSanitizer, which judges at the exit
// what the loads left behind.
//   pkcs11_load_cycles <module> <cycles>
//   pkcs11_load_cycles --leak      leaks on purpose: the judge must see it
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "tests/pkcs11/LoadCycle.h"

namespace {
void* volatile kept;
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--leak") == 0) {
    kept = std::malloc(64);
    kept = nullptr;
    return 0;
  }
  if (argc != 3) {
    std::cerr << "usage: pkcs11_load_cycles <module> <cycles> | --leak\n";
    return 2;
  }
  int cycles = std::atoi(argv[2]);
  for (int cycle = 0; cycle < cycles; ++cycle) {
    if (!pkcs11_fixture::UseModuleOnce(argv[1])) {
      std::cerr << "cycle " << cycle << " failed\n";
      return 1;
    }
  }
  return 0;
}
