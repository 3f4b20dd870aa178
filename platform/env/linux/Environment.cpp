#include <cstdlib>

#include "platform/Environment.h"

namespace plat {

bool SetEnvironmentValue(const char* pszName, const char* pszValue) {
  return (pszValue != nullptr ? ::setenv(pszName, pszValue, 1) : ::unsetenv(pszName)) == 0;
}

}  // namespace plat
