// Windows: the browsers use the certificate stores themselves; no module.
#include "platform/BrowserModule.h"

namespace plat {

std::int32_t RegisterBrowserModuleOnce() { return 0; }

}  // namespace plat
