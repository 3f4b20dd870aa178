#pragma once
// Where Firefox takes PKCS#11 modules from: each profile's own NSS database
// (pkcs11.txt), and the machine's enterprise policy "SecurityDevices", which
// Firefox writes into every profile it starts.
#include <filesystem>
#include <string>
#include <vector>

namespace reg {

// The profile folders that ~/.mozilla/firefox/profiles.ini lists and that exist.
int FirefoxProfiles(std::vector<std::filesystem::path>* pProfiles);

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
