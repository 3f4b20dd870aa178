#pragma once
// The command line of varnel-register.
#include <filesystem>
#include <string>
#include <vector>

#include "tools/register/Browsers.h"
#include "tools/register/TraceSwitch.h"

namespace reg {

enum class Command { Install, Uninstall, Status, Trace, Clean, Doctor, InstallProviders, UninstallProviders };

struct Options {
  Command command = Command::Status;
  Scope scope = Scope::User;
  std::u16string name = u"com.zuvo.varnel";
  std::filesystem::path host;                 // absolute; install only; empty: no manifests
  std::filesystem::path module;               // the PKCS#11 module (Linux); empty: not installed or checked
  std::vector<std::u16string> chromeOrigins;  // "chrome-extension://ID/"
  std::vector<std::u16string> firefoxIds;
  std::vector<Browser> browsers;  // never empty after parsing
  bool browsersChosen = false;    // --browser was given
  std::filesystem::path dir;      // empty: the browsers' own places
  std::filesystem::path root;     // empty: files are written where they are named
  TraceRequest trace;             // trace only
  std::filesystem::path providers;  // install-providers: the folder of the provider DLLs (Windows)
};

// The file as written: below the staging root when there is one.
inline std::filesystem::path Staged(const Options& o, const std::filesystem::path& p) {
  return o.root.empty() ? p : o.root / p.relative_path();
}

// Reads argv[1..]: true with the options to run; false with the exit code
// to end with, 0 after --help or --version (answered), 2 after a usage
// error (reported on stderr).
bool ParseOptions(int argc, char16_t* argv[], Options* pOptions, int* pExitCode);

}  // namespace reg
