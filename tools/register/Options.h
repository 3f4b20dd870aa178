#pragma once
// The command line of varnel-register.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/register/Placement.h"
#include "platform/register/Providers.h"
#include "tools/register/TraceSwitch.h"

namespace reg {

enum class Command { Install, Uninstall, Status, Trace, Clean, Doctor, InstallProviders, UninstallProviders };

struct Options : Placement {
  Command command = Command::Status;
  std::u16string name = u"com.zuvo.varnel";
  std::filesystem::path host;                 // absolute; install only; empty: no manifests
  std::vector<std::u16string> chromeOrigins;  // "chrome-extension://ID/"
  std::vector<std::u16string> firefoxIds;
  TraceRequest trace;               // trace only
  std::filesystem::path providers;  // install-providers: the folder of the provider DLLs (Windows)
  RegistryView view = RegistryView::Own;  // install-providers, uninstall-providers
};

bool ParseOptions(int argc, char16_t* argv[], Options* pOptions, int* pExitCode);

}  // namespace reg
