// Linux: our providers are part of varnel, found by name; there is no DLL
// to register.
#include "platform/register/Providers.h"

#include <iostream>

#include "platform/Translation.h"

namespace reg {
namespace {

int NothingToDo() {
  std::cout << plat::Tr("varnel's providers are part of varnel here: nothing to register") << "\n";
  return 0;
}

}  // namespace

int InstallProviders(const std::filesystem::path&, RegistryView) { return NothingToDo(); }
int UninstallProviders(RegistryView) { return NothingToDo(); }

}  // namespace reg
