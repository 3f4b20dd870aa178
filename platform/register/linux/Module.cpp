// Linux: the module goes into the NSS database that the Chromium family reads,
// into each Firefox profile (or, for the machine, Firefox's policy file), and
// into p11-kit's module folder. Chromium reads no database of the machine: with
// --system its users get the module when varnel first installs a certificate.
#include "platform/register/Module.h"

#include <iostream>
#include <set>
#include <sstream>
#include <system_error>

#include "platform/ErrorCodes.h"
#include "platform/Translation.h"
#include "platform/register/Files.h"
#include "platform/register/linux/Firefox.h"
#include "platform/register/linux/NssDatabase.h"
#include "platform/register/linux/UserFolders.h"

namespace reg {
namespace fs = std::filesystem;
namespace {

constexpr char kP11KitSystemFile[] = "/etc/pkcs11/modules/varnel.module";

bool Selects(const Placement& o, Family family) {
  if (!o.browsersChosen) return true;
  for (Browser b : o.browsers) {
    if (FamilyOf(b) == family) return true;
  }
  return false;
}

// "chrome, chromium, edge": the selected browsers that share the NSS database.
std::string ChromiumNames(const Placement& o) {
  std::string names;
  for (Browser b : o.browsersChosen ? o.browsers : std::vector<Browser>(std::begin(kAllBrowsers), std::end(kAllBrowsers))) {
    if (FamilyOf(b) != Family::Chromium) continue;
    if (!names.empty()) names += ", ";
    names += Utf8(BrowserName(b));
  }
  return names;
}

int P11KitFile(const Placement& o, fs::path* pFile) {
  if (o.scope == Scope::System) {
    *pFile = kP11KitSystemFile;
    return 0;
  }
  if (int rc = ConfigFolder(pFile); rc != 0) return rc;
  *pFile /= "pkcs11/modules/varnel.module";
  return 0;
}

// The library a p11-kit module file names; empty when there is none.
fs::path P11KitLibrary(const fs::path& file) {
  std::string text;
  if (ReadText(file, &text) != 0) return {};
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("module:", 0) != 0) continue;
    std::size_t start = line.find_first_not_of(" \t", 7);
    return start == std::string::npos ? fs::path() : fs::path(line.substr(start));
  }
  return {};
}

// One status line: what loads, from where; true when it is o.module and present.
bool ShowModule(const Placement& o, const std::string& who, const fs::path& library, const std::string& where) {
  std::error_code ec;
  if (library.empty()) {
    std::cout << who << plat::Tr(": module not registered (") << where << ")\n";
    return false;
  }
  bool present = fs::is_regular_file(Staged(o, library), ec);
  std::cout << who << plat::Tr(": module ") << Utf8(kModuleName) << " -> " << library.string()
            << (present ? "" : plat::Tr(" (missing)")) << " (" << where << ")\n";
  return present && (o.module.empty() || library == o.module);
}

fs::path LibraryIn(const std::vector<NssModule>& modules) {
  for (const NssModule& m : modules) {
    if (m.name == kModuleName) return m.library;
  }
  return {};
}

// A database made before ~/.pki/nssdb appeared may still hold the module.
int ChromiumDatabases(std::vector<fs::path>* pDbs) {
  fs::path home, data;
  if (int rc = HomeFolder(&home); rc != 0) return rc;
  if (int rc = DataFolder(&data); rc != 0) return rc;
  *pDbs = {home / ".pki/nssdb", data / "pki/nssdb"};
  return 0;
}

int ChromiumStatus(const Placement& o, bool* pLoads) {
  if (o.scope == Scope::System) {
    std::cout << ChromiumNames(o) << plat::Tr(": module per user only (each user's NSS database)") << "\n";
    return 0;
  }
  fs::path db;
  if (int rc = ChromiumDatabase(&db); rc != 0) return rc;
  std::vector<NssModule> modules = ListModules(db);
  *pLoads = ShowModule(o, ChromiumNames(o), LibraryIn(modules), plat::Tr("NSS database ") + db.string()) && *pLoads;
  for (const NssModule& m : modules) {
    if (m.name != kModuleName)
      std::cout << plat::Tr("  also loads ") << Utf8(m.name) << " -> " << m.library.string() << "\n";
  }
  return 0;
}

int FirefoxStatus(const Placement& o, bool* pLoads) {
  const fs::path policy = Staged(o, kFirefoxPolicyFile);
  fs::path library;
  if (int rc = PolicyModule(policy, kModuleName, &library); rc != 0) return rc;
  bool byPolicy = ShowModule(o, "firefox", library, plat::Tr("policy ") + policy.string());
  if (o.scope == Scope::System) {
    *pLoads = *pLoads && byPolicy;
    return 0;
  }
  std::vector<FirefoxProfile> profiles;
  if (int rc = FirefoxProfiles(&profiles); rc != 0) return rc;
  bool everyProfile = !profiles.empty();
  for (const FirefoxProfile& profile : profiles) {
    everyProfile =
        ShowModule(o, "firefox", LibraryIn(ListModules(profile.folder)),
                   plat::Tr("profile ") + profile.folder.string() + plat::Tr(" in ") + profile.list.string()) &&
        everyProfile;
  }
  if (profiles.empty()) {
    std::vector<fs::path> lists;
    if (int rc = FirefoxProfileLists(&lists); rc != 0) return rc;
    std::cout << plat::Tr("firefox: no profile yet (none listed in");
    for (std::size_t i = 0; i < lists.size(); ++i) std::cout << (i == 0 ? " " : plat::Tr(" or ")) << lists[i].string();
    std::cout << ")\n";
  }
  *pLoads = *pLoads && (byPolicy || everyProfile);
  return 0;
}

}  // namespace

bool ModuleSupported() { return true; }

int InstallModule(const Placement& o) {
  if (o.module.empty() || !o.dir.empty()) return 0;
  std::error_code ec;
  if (!fs::is_regular_file(Staged(o, o.module), ec)) {
    return Report(static_cast<int>(ERROR_FILE_NOT_FOUND), "no module at", Staged(o, o.module).u16string());
  }
  if (Selects(o, Family::Chromium)) {
    if (o.scope == Scope::System) {
      std::cout << ChromiumNames(o)
                << plat::Tr(": read only each user's NSS database; varnel registers the module there") << "\n";
    } else {
      fs::path db;
      if (int rc = ChromiumDatabase(&db); rc != 0) return rc;
      if (int rc = AddModule(db, kModuleName, o.module); rc != 0) return rc;
      std::cout << ChromiumNames(o) << plat::Tr(": module ") << Utf8(kModuleName) << plat::Tr(" in NSS database ")
                << db.string() << "\n";
    }
  }
  if (Selects(o, Family::Firefox)) {
    if (o.scope == Scope::System) {
      const fs::path policy = Staged(o, kFirefoxPolicyFile);
      if (int rc = SetPolicyModule(policy, kModuleName, o.module); rc != 0) return rc;
      std::cout << plat::Tr("firefox: module ") << Utf8(kModuleName) << plat::Tr(" in policy ") << policy.string()
                << "\n";
    } else {
      std::vector<FirefoxProfile> profiles;
      if (int rc = FirefoxProfiles(&profiles); rc != 0) return rc;
      for (const FirefoxProfile& profile : profiles) {
        if (int rc = AddModule(profile.folder, kModuleName, o.module); rc != 0) return rc;
        std::cout << plat::Tr("firefox: module ") << Utf8(kModuleName) << plat::Tr(" in profile ")
                  << profile.folder.string() << "\n";
      }
      if (profiles.empty())
        std::cout << plat::Tr("firefox: no profile yet; install with --system to reach future profiles") << "\n";
    }
  }
  fs::path p11kit;
  if (int rc = P11KitFile(o, &p11kit); rc != 0) return rc;
  std::string text = "# varnel's certificates and keys for p11-kit-aware programs (written by varnel-register)\n"
                     "module: " + o.module.string() + "\n";
  if (int rc = WriteFileReplacing(Staged(o, p11kit), text); rc != 0) return rc;
  std::cout << "p11-kit: " << Staged(o, p11kit).string() << "\n";
  return 0;
}

int UninstallModule(const Placement& o) {
  if (!o.dir.empty()) return 0;
  if (Selects(o, Family::Chromium) && o.scope == Scope::User) {
    std::vector<fs::path> dbs;
    if (int rc = ChromiumDatabases(&dbs); rc != 0) return rc;
    for (const fs::path& db : dbs) {
      if (LibraryIn(ListModules(db)).empty()) continue;
      if (int rc = DeleteModule(db, kModuleName); rc != 0) return rc;
      std::cout << plat::Tr("removed module ") << Utf8(kModuleName) << plat::Tr(" from NSS database ") << db.string()
                << "\n";
    }
  }
  if (Selects(o, Family::Firefox)) {
    if (o.scope == Scope::System) {
      const fs::path policy = Staged(o, kFirefoxPolicyFile);
      fs::path library;
      if (int rc = PolicyModule(policy, kModuleName, &library); rc != 0) return rc;
      if (!library.empty()) {
        if (int rc = SetPolicyModule(policy, kModuleName, {}); rc != 0) return rc;
        std::cout << plat::Tr("removed module ") << Utf8(kModuleName) << plat::Tr(" from policy ") << policy.string()
                  << "\n";
      }
    } else {
      std::vector<FirefoxProfile> profiles;
      if (int rc = FirefoxProfiles(&profiles); rc != 0) return rc;
      for (const FirefoxProfile& profile : profiles) {
        if (LibraryIn(ListModules(profile.folder)).empty()) continue;
        if (int rc = DeleteModule(profile.folder, kModuleName); rc != 0) return rc;
        std::cout << plat::Tr("removed module ") << Utf8(kModuleName) << plat::Tr(" from profile ")
                  << profile.folder.string() << "\n";
      }
    }
  }
  fs::path p11kit;
  if (int rc = P11KitFile(o, &p11kit); rc != 0) return rc;
  std::error_code ec;
  if (fs::remove(Staged(o, p11kit), ec)) {
    std::cout << plat::Tr("removed ") << Staged(o, p11kit).string() << "\n";
  } else if (ec) {
    return Report(static_cast<int>(ERROR_ACCESS_DENIED), "cannot remove", Staged(o, p11kit).u16string());
  }
  return 0;
}

int ModuleStatus(const Placement& o, bool* pAllLoad) {
  *pAllLoad = true;
  if (!o.dir.empty()) return 0;
  if (Selects(o, Family::Chromium)) {
    if (int rc = ChromiumStatus(o, pAllLoad); rc != 0) return rc;
  }
  if (Selects(o, Family::Firefox)) {
    if (int rc = FirefoxStatus(o, pAllLoad); rc != 0) return rc;
  }
  fs::path p11kit;
  if (int rc = P11KitFile(o, &p11kit); rc != 0) return rc;
  *pAllLoad = ShowModule(o, "p11-kit", P11KitLibrary(Staged(o, p11kit)), Staged(o, p11kit).string()) && *pAllLoad;
  return 0;
}

int StaleModules(const Placement& o, std::vector<StaleModule>* pStale) {
  pStale->clear();
  std::vector<fs::path> dbs;
  if (int rc = ChromiumDatabases(&dbs); rc != 0) return rc;
  std::vector<FirefoxProfile> profiles;
  if (int rc = FirefoxProfiles(&profiles); rc != 0) return rc;
  for (const FirefoxProfile& profile : profiles) dbs.push_back(profile.folder);
  for (const fs::path& db : dbs) {
    fs::path library = LibraryIn(ListModules(db));
    std::error_code ec;
    if (!library.empty() && !fs::exists(Staged(o, library), ec)) pStale->push_back({db, library});
  }
  return 0;
}

}  // namespace reg
