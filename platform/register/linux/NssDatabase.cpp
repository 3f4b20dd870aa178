#include "platform/register/linux/NssDatabase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <sstream>
#include <system_error>

#include "platform/ErrorCodes.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/register/Files.h"
#include "platform/register/linux/UserFolders.h"

namespace reg {
namespace fs = std::filesystem;
namespace {

constexpr char kModutil[] = "/usr/bin/modutil";

// Runs modutil on db with its questions answered in advance (-force); its
// output is shown only when it fails.
int RunModutil(const fs::path& db, std::vector<std::string> args) {
  if (::access(kModutil, X_OK) != 0) {
    return Report(static_cast<int>(ERROR_FILE_NOT_FOUND), "cannot run", u"/usr/bin/modutil (Debian package libnss3-tools)");
  }
  args.insert(args.begin(), {"-dbdir", "sql:" + db.string()});
  args.push_back("-force");
  plat::ChildProcess modutil;
  if (!modutil.Start(kModutil, args)) return Report(static_cast<int>(ERROR_FILE_NOT_FOUND), "cannot run", u"modutil");
  modutil.CloseInput();
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = modutil.ReadExactly(buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  int exitCode = modutil.Wait();
  if (exitCode != 0) {
    std::cerr << output;
    return Report(static_cast<int>(ERROR_INVALID_DATA), "modutil failed on", db.u16string());
  }
  return 0;
}

// A private folder, as NSS and the browsers keep their databases.
int MakePrivateFolder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return 0;
  if (int rc = MakePrivateFolder(folder.parent_path()); rc != 0) return rc;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return Report(static_cast<int>(ERROR_PATH_NOT_FOUND), "cannot create", folder.u16string());
  }
  return 0;
}

}  // namespace

int ChromiumDatabase(fs::path* pDb) {
  fs::path home;
  if (int rc = HomeFolder(&home); rc != 0) return rc;
  std::error_code ec;
  if (fs::is_directory(home / ".pki/nssdb", ec)) {
    *pDb = home / ".pki/nssdb";
    return 0;
  }
  fs::path data;
  if (int rc = DataFolder(&data); rc != 0) return rc;
  *pDb = data / "pki/nssdb";
  return 0;
}

std::vector<NssModule> ListModules(const fs::path& db) {
  std::vector<NssModule> modules;
  std::string text;
  if (ReadText(db / "pkcs11.txt", &text) != 0) return modules;
  // Entries are blocks of key=value lines; the internal module has an empty library.
  std::istringstream lines(text + "\n\n");
  NssModule entry;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("library=", 0) == 0) {
      entry.library = plat::Utf8ToU16(line.substr(8));
    } else if (line.rfind("name=", 0) == 0) {
      entry.name = plat::Utf8ToU16(line.substr(5));
    } else if (line.empty()) {
      if (!entry.library.empty()) modules.push_back(entry);
      entry = {};
    }
  }
  return modules;
}

int AddModule(const fs::path& db, std::u16string_view name, const fs::path& library) {
  for (const NssModule& m : ListModules(db)) {
    if (m.name != name) continue;
    if (m.library == library) return 0;
    if (int rc = DeleteModule(db, name); rc != 0) return rc;
  }
  if (int rc = MakePrivateFolder(db); rc != 0) return rc;
  return RunModutil(db, {"-add", Utf8(name), "-libfile", library.string()});
}

int DeleteModule(const fs::path& db, std::u16string_view name) {
  for (const NssModule& m : ListModules(db)) {
    if (m.name == name) return RunModutil(db, {"-delete", Utf8(name)});
  }
  return 0;
}

}  // namespace reg
