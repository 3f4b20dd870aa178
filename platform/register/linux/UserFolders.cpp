#include "platform/register/linux/UserFolders.h"

#include <cstdlib>
#include <iostream>

#include "platform/ErrorCodes.h"
#include "platform/Text.h"
#include "platform/Translation.h"

namespace reg {
namespace {

// An absolute folder from the environment; false when unset or relative.
bool AbsoluteFromEnv(const char* pszName, std::filesystem::path* pPath) {
  const char* value = std::getenv(pszName);
  if (value == nullptr || value[0] != '/') return false;
  *pPath = std::filesystem::path(plat::Utf8ToU16(value));
  return true;
}

int XdgFolder(const char* pszVariable, const char* pszBelowHome, std::filesystem::path* pFolder) {
  if (AbsoluteFromEnv(pszVariable, pFolder)) return 0;
  std::filesystem::path home;
  if (int rc = HomeFolder(&home); rc != 0) return rc;
  *pFolder = home / pszBelowHome;
  return 0;
}

}  // namespace

int HomeFolder(std::filesystem::path* pHome) {
  if (AbsoluteFromEnv("HOME", pHome)) return 0;
  std::cerr << "varnel-register: " << plat::Tr("HOME is not set to an absolute folder") << "\n";
  return static_cast<int>(ERROR_PATH_NOT_FOUND);
}

int ConfigFolder(std::filesystem::path* pFolder) { return XdgFolder("XDG_CONFIG_HOME", ".config", pFolder); }

int DataFolder(std::filesystem::path* pFolder) { return XdgFolder("XDG_DATA_HOME", ".local/share", pFolder); }

}  // namespace reg
