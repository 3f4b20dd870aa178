// varnel-register: makes varnel known to the browsers as a native-messaging
// host for the extensions named on the command line, or removes it again.
#include "platform/Entry.h"
#include "platform/register/Providers.h"
#include "tools/register/Clean.h"
#include "tools/register/Doctor.h"
#include "tools/register/Registration.h"
#include "tools/register/TraceSwitch.h"

int wmain(int argc, char16_t* argv[]) {
  reg::Options options;
  if (int exitCode = 0; !reg::ParseOptions(argc, argv, &options, &exitCode)) return exitCode;
  int rc = 0;
  switch (options.command) {
    case reg::Command::Install:
      rc = reg::Install(options);
      break;
    case reg::Command::Uninstall:
      rc = reg::Uninstall(options);
      break;
    case reg::Command::Status:
      rc = reg::Status(options);
      break;
    case reg::Command::Doctor:
      rc = reg::Doctor(options);
      break;
    case reg::Command::Clean:
      rc = reg::Clean();
      break;
    case reg::Command::Trace:
      rc = reg::Trace(options.trace);
      break;
    case reg::Command::InstallProviders:
      rc = reg::InstallProviders(options.providers, options.view);
      break;
    case reg::Command::UninstallProviders:
      rc = reg::UninstallProviders(options.view);
      break;
  }
  return rc == 0 ? 0 : 1;
}
