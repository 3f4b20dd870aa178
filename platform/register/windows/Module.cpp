// Windows: the browsers find varnel's certificates in the certificate stores,
// so there is no module to register and --module is refused.
#include "platform/register/Module.h"

namespace reg {

bool ModuleSupported() { return false; }
int InstallModule(const Placement&) { return 0; }
int UninstallModule(const Placement&) { return 0; }
int ModuleStatus(const Placement&, bool* pAllLoad) {
  *pAllLoad = true;
  return 0;
}
int StaleModules(const Placement&, std::vector<StaleModule>* pStale) {
  pStale->clear();
  return 0;
}

}  // namespace reg
