#pragma once
// NSS databases (sql: format) and the modules they list in pkcs11.txt. The
// list is read from the file; modules are added and removed with NSS's own
// modutil (Debian package libnss3-tools), which also creates a missing
// database.
#include <filesystem>
#include <string>
#include <vector>

namespace reg {

struct NssModule {
  std::u16string name;
  std::filesystem::path library;
};

// The one database Chrome, Chromium and Edge read: ~/.pki/nssdb when that
// folder exists, else $XDG_DATA_HOME/pki/nssdb (they never read both).
int ChromiumDatabase(std::filesystem::path* pDb);

// The modules db's pkcs11.txt lists besides NSS's internal one; none when the
// file is absent.
std::vector<NssModule> ListModules(const std::filesystem::path& db);

// Registers library as module name in db (made 0700 if missing), replacing a
// module of that name that names another library. 0 or a Win32 error number.
int AddModule(const std::filesystem::path& db, std::u16string_view name, const std::filesystem::path& library);
// Removes module name from db; nothing to do when it is not there.
int DeleteModule(const std::filesystem::path& db, std::u16string_view name);

}  // namespace reg
