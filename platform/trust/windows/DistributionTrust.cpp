// Windows: programs read the machine's root store itself.
#include "platform/DistributionTrust.h"

namespace plat {

std::int32_t PublishMachineRoots() { return 0; }

std::int32_t UntrustedMachineRoots(std::vector<std::string>* pThumbprints) {
  pThumbprints->clear();
  return 0;
}

}  // namespace plat
