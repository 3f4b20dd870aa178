#pragma once
// The PKCS#11 module through which the browsers use the certificates and keys
// that varnel keeps. On Linux it is registered where each browser looks: the
// NSS database that Chrome, Chromium and Edge read, Firefox's profiles (or its
// enterprise policy for the whole machine), and p11-kit's module folder. On
// Windows the browsers read the certificate stores themselves: no module.
#include <filesystem>
#include <vector>

#include "platform/register/Placement.h"

namespace reg {

// The module's name in the NSS databases and in Firefox's policy.
inline constexpr char16_t kModuleName[] = u"varnel";

// false where the browsers need no module (Windows).
bool ModuleSupported();

// Each returns 0 or a Win32 error number; what was done goes to stdout, what
// failed to stderr. The module is left alone when o.dir names a manifest folder.
int InstallModule(const Placement& o);
int UninstallModule(const Placement& o);
// Prints, for each selected browser, which module it loads and from where.
// *pAllLoad: every selected browser loads o.module (when it is given).
int ModuleStatus(const Placement& o, bool* pAllLoad);

// A module entry of ours that names a library no longer there (the package
// removed, say): the browser fails to load it on every start.
struct StaleModule {
  std::filesystem::path db;  // the NSS database or Firefox profile that lists it
  std::filesystem::path library;
};
// The user's NSS databases and Firefox profiles with such an entry; none on Windows.
int StaleModules(const Placement& o, std::vector<StaleModule>* pStale);

}  // namespace reg
