#include <stdlib.h>

#include "platform/Environment.h"

namespace plat {

// _putenv_s keeps the C run-time's copy and the process's block in step.
bool SetEnvironmentValue(const char* pszName, const char* pszValue) {
  return ::_putenv_s(pszName, pszValue != nullptr ? pszValue : "") == 0;
}

}  // namespace plat
