#pragma once
// Where Firefox takes PKCS#11 modules from: each profile's own NSS database
// (pkcs11.txt), and the machine's enterprise policy "SecurityDevices", which
// Firefox writes into every profile it starts.
#include <filesystem>
#include <string>
#include <vector>

namespace reg {

struct FirefoxProfile {
  std::filesystem::path folder;
  std::filesystem::path list;  // the profiles.ini that names it
};

// Where Firefox keeps profiles.ini: $XDG_CONFIG_HOME/mozilla/firefox (default
// ~/.config/...), where it puts a new user's profiles, then ~/.mozilla/firefox,
// which homes that had it before keep using.
int FirefoxProfileLists(std::vector<std::filesystem::path>* pLists);
// The existing profile folders those lists name, each once, in that order.
int FirefoxProfiles(std::vector<FirefoxProfile>* pProfiles);

// The policy file Debian's Firefox ESR reads (not /etc/firefox-esr/...).
inline constexpr char kFirefoxPolicyFile[] = "/etc/firefox/policies/policies.json";

// Reads the module that policy file lists as "SecurityDevices" "Add" name;
// empty when none. ERROR_INVALID_DATA when the file is no policy JSON.
int PolicyModule(const std::filesystem::path& file, std::u16string_view name, std::filesystem::path* pLibrary);
// Adds (library given) or removes (library empty) module name in the policy
// file, keeping every other policy. Removing also lists name under "Delete",
// which takes the module out of the profiles Firefox wrote it into.
int SetPolicyModule(const std::filesystem::path& file, std::u16string_view name,
                    const std::filesystem::path& library);

}  // namespace reg
