/*
 * Connects the browsers to the host through one manifest file per place, and on some platforms
 * through a registry value naming that file. Install works from the place PlaceFor computes, while
 * uninstall and status go through CurrentManifest, which prefers the file a registry value names
 * now. Staged paths are used to touch the disk; the plain paths go into the manifest and the
 * registry. Manifests are handled before the module, and install and uninstall stop at the first
 * error, leaving the finished steps in place.
 */
#include "tools/register/Registration.h"

#include <iostream>
#include <set>
#include <system_error>

#include "platform/ErrorCodes.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/Translation.h"
#include "platform/register/Files.h"
#include "platform/register/Layout.h"
#include "platform/register/Module.h"
#include "tools/register/Manifest.h"

namespace reg {
namespace fs = std::filesystem;
namespace {

plat::HKEY RootKey(Scope scope) { return scope == Scope::System ? plat::HKeyLocalMachine() : plat::HKeyCurrentUser(); }

// The host folder is empty whenever no host was given, since host is an install-only option.
int PlaceFor(const Options& o, Browser b, ManifestPlace* pPlace) {
  return PlaceOf(b, o.scope, o.name, o.dir, o.host.parent_path(), pPlace);
}

int SetDefaultValue(Scope scope, const std::u16string& key, const fs::path& file) {
  plat::RegKey h;
  plat::LONG rc = plat::RegCreateKeyExW(RootKey(scope), key.c_str(), plat::KEY_WRITE_, h.put(), nullptr);
  if (rc != 0) return Report(rc, "cannot create the registry key", key);
  std::u16string value = file.u16string();
  // The null name selects the key's default value. The size is in bytes and counts the terminator:
  // a path of 10 units is stored as (10 + 1) * 2 = 22 bytes.
  rc = plat::RegSetValueExW(h.get(), nullptr, plat::REG_SZ_, reinterpret_cast<const plat::BYTE*>(value.c_str()),
                            static_cast<plat::DWORD>((value.size() + 1) * sizeof(char16_t)));
  return rc != 0 ? Report(rc, "cannot set the registry key", key) : 0;
}

// The manifest the key's default value names; ERROR_FILE_NOT_FOUND when the key or value is absent.
int ReadDefaultValue(Scope scope, const std::u16string& key, fs::path* pFile) {
  plat::RegKey h;
  plat::LONG rc = plat::RegOpenKeyExW(RootKey(scope), key.c_str(), 0, plat::KEY_READ_, h.put());
  if (rc != 0) return rc;
  plat::DWORD type = 0;
  plat::DWORD size = 0;
  // With no buffer this call only fetches the type and the byte size, which the second call needs.
  rc = plat::RegQueryValueExW(h.get(), nullptr, &type, nullptr, &size);
  if (rc != 0) return rc;
  // A value of another type, or one too short for a single unit, counts as absent, so callers see
  // "not registered" and no hard error.
  if (type != plat::REG_SZ_ || size < sizeof(char16_t)) return static_cast<int>(ERROR_FILE_NOT_FOUND);
  std::u16string value(size / sizeof(char16_t), u'\0');
  rc = plat::RegQueryValueExW(h.get(), nullptr, &type, reinterpret_cast<plat::BYTE*>(value.data()), &size);
  if (rc != 0) return rc;
  // The stored size includes the terminator: 22 bytes give 11 units, cut here to 10. Otherwise the
  // path would end in a null character and compare unequal to the same path computed elsewhere.
  value.resize(plat::WcsLen(value.c_str()));
  *pFile = value;
  return 0;
}

}  // namespace

// The computed place is filled in first and only its file is replaced by the registered one;
// registryKey stays, so a caller can delete it. An absent key is no error: the result is 0 with
// *pKeyFound false and the computed file.
int CurrentManifest(const Options& o, Browser b, ManifestPlace* pPlace, bool* pKeyFound) {
  if (int rc = PlaceFor(o, b, pPlace); rc != 0) return rc;
  *pKeyFound = false;
  // Browsers that read a folder leave here with *pKeyFound false, so callers must also test
  // registryKey before taking false as "not registered".
  if (pPlace->registryKey.empty()) return 0;
  fs::path file;
  int rc = ReadDefaultValue(o.scope, pPlace->registryKey, &file);
  if (rc == 0) {
    pPlace->file = file;
    *pKeyFound = true;
  }
  return rc == 0 || rc == static_cast<int>(ERROR_FILE_NOT_FOUND) ? 0 : rc;
}

namespace {

ManifestFacts FactsFor(const Options& o, Family family) {
  return {o.name, o.host.u16string(), family == Family::Firefox ? o.firefoxIds : o.chromeOrigins};
}

int InstallManifests(const Options& o) {
  // Without a host there is no manifest to write, and Install goes on to the module.
  if (o.host.empty()) return 0;
  std::error_code ec;
  // Checked before the loop, so a wrong host path leaves no manifest behind.
  if (!fs::is_regular_file(Staged(o, o.host), ec)) {
    return Report(static_cast<int>(ERROR_FILE_NOT_FOUND), "no host program at", Staged(o, o.host).u16string());
  }
  for (Browser b : o.browsers) {
    ManifestPlace place;
    if (int rc = PlaceFor(o, b, &place); rc != 0) return rc;
    // The root applies to files only; refusing before the write keeps a staged install from
    // changing this machine's registry.
    if (!place.registryKey.empty() && !o.root.empty()) {
      return Report(static_cast<int>(ERROR_NOT_SUPPORTED), "--root cannot stage the registry key", place.registryKey);
    }
    std::string text;
    if (int rc = ComposeManifest(FamilyOf(b), FactsFor(o, FamilyOf(b)), &text); rc != 0) return rc;
    // The file comes before the registry value, so a failed write never leaves a new value naming
    // a file that was not written.
    if (int rc = WriteFileReplacing(Staged(o, place.file), text); rc != 0) return rc;
    if (!place.registryKey.empty()) {
      if (int rc = SetDefaultValue(o.scope, place.registryKey, place.file); rc != 0) return rc;
    }
    std::cout << Utf8(BrowserName(b)) << ": " << Utf8(Staged(o, place.file).u16string()) << "\n";
  }
  return 0;
}

int UninstallManifests(const Options& o) {
  // Browsers can share one manifest: with a chosen folder on Linux each of them yields the same
  // file. The set removes it once.
  std::set<fs::path> files;
  for (Browser b : o.browsers) {
    ManifestPlace place;
    bool keyFound = false;
    if (int rc = CurrentManifest(o, b, &place, &keyFound); rc != 0) return rc;
    if (keyFound) {
      plat::LONG rc = plat::RegDeleteKeyW(RootKey(o.scope), place.registryKey.c_str());
      if (rc != 0) return Report(rc, "cannot delete the registry key", place.registryKey);
    }
    // For a browser that uses the registry, a missing value means nothing was registered, so the
    // computed file is left alone.
    if (place.registryKey.empty() || keyFound) files.insert(place.file);
  }
  // A manifest that a browser left registered still reads stays.
  for (Browser b : kAllBrowsers) {
    ManifestPlace place;
    bool keyFound = false;
    // The selected browsers' keys are gone by now, so a key found here belongs to another browser.
    // If Chrome and Edge name the same file and only Chrome is uninstalled, Edge's key takes the
    // file off the list.
    if (CurrentManifest(o, b, &place, &keyFound) == 0 && keyFound) files.erase(place.file);
  }
  for (const fs::path& file : files) {
    std::error_code ec;
    // remove gives false without an error when the file is already gone, so that case passes
    // silently.
    if (fs::remove(Staged(o, file), ec)) {
      std::cout << plat::Tr("removed ") << Utf8(Staged(o, file).u16string()) << "\n";
    } else if (ec) {
      return Report(static_cast<int>(ERROR_ACCESS_DENIED), "cannot remove", Staged(o, file).u16string());
    }
  }
  return 0;
}

int ManifestStatus(const Options& o) {
  // Holds the last problem found, as the loop goes on to report the remaining browsers.
  int result = 0;
  for (Browser b : o.browsers) {
    ManifestPlace place;
    bool keyFound = false;
    if (int rc = CurrentManifest(o, b, &place, &keyFound); rc != 0) return rc;
    std::cout << Utf8(BrowserName(b)) << ": ";
    std::string text;
    ManifestFacts facts;
    std::error_code ec;
    // A file at the computed place is not enough for a browser that uses the registry: without the
    // value it would not find it.
    if ((!place.registryKey.empty() && !keyFound) || ReadText(Staged(o, place.file), &text) != 0) {
      std::cout << plat::Tr("not registered (")
                << Utf8(place.registryKey.empty() ? place.file.u16string() : place.registryKey) << ")\n";
      result = static_cast<int>(ERROR_FILE_NOT_FOUND);
    } else if (ParseManifest(FamilyOf(b), text, &facts) != 0 || facts.name != o.name) {
      std::cout << plat::Tr("unreadable manifest ") << Utf8(place.file.u16string()) << "\n";
      result = static_cast<int>(ERROR_INVALID_DATA);
    } else {
      bool hostFound = fs::is_regular_file(Staged(o, fs::path(facts.path)), ec);
      std::cout << Utf8(place.file.u16string()) << " -> " << Utf8(facts.path)
                << (hostFound ? "" : plat::Tr(" (missing)")) << "\n";
      for (const auto& a : facts.allowed) {
        std::cout << plat::Tr("  allows ") << Utf8(a)
                  << (IsPublicTestExtension(a)
                          ? plat::Tr(" (the project's test extension, whose key is public: anyone can "
                                     "load it; not for customers)")
                          : "")
                  << "\n";
      }
      // A readable manifest still counts as a failure when the program it names is missing.
      if (!hostFound) result = static_cast<int>(ERROR_FILE_NOT_FOUND);
    }
  }
  return result;
}

}  // namespace

int Install(const Options& o) {
  if (int rc = InstallManifests(o); rc != 0) return rc;
  return InstallModule(o);
}

int Uninstall(const Options& o) {
  if (int rc = UninstallManifests(o); rc != 0) return rc;
  return UninstallModule(o);
}

int Status(const Options& o) {
  int manifests = ManifestStatus(o);
  bool allLoad = true;
  // An error from the module check outranks the manifest result. With a module selected, the
  // return value depends on allLoad alone, and manifest problems are only printed.
  if (int rc = ModuleStatus(o, &allLoad); rc != 0) return rc;
  if (o.module.empty()) return manifests;
  return allLoad ? 0 : static_cast<int>(ERROR_FILE_NOT_FOUND);
}

}  // namespace reg
