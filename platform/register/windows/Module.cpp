// Windows: the browsers find varnel's certificates in the certificate stores,
// so there is no module to register and --module is refused.
#include "tools/register/Module.h"

namespace reg {

bool ModuleSupported() { return false; }
int InstallModule(const Options&) { return 0; }
int UninstallModule(const Options&) { return 0; }
int ModuleStatus(const Options&, bool* pAllLoad) {
  *pAllLoad = true;
  return 0;
}
int StaleModules(const Options&, std::vector<StaleModule>* pStale) {
  pStale->clear();
  return 0;
}

}  // namespace reg
