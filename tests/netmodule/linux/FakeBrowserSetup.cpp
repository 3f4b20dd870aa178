// Linux: the test's environment puts the fake first in PATH, under the name
// given by LUMET_EXPECTED_BROWSER (microsoft-edge or xdg-open).
#include <cstdlib>
#include <filesystem>

#include "tests/netmodule/FakeBrowserSetup.h"

FakeBrowserSetup::~FakeBrowserSetup() = default;

bool FakeBrowserSetup::Install(std::string& strSkipReason) {
  if (ExpectedProgramName() == "xdg-open" && std::filesystem::exists("/opt/microsoft/msedge/msedge")) {
    strSkipReason = "Microsoft Edge is installed in /opt and would be started";
    return false;
  }
  return !ExpectedProgramName().empty();
}

std::string FakeBrowserSetup::ExpectedProgramName() const {
  const char* psz = std::getenv("LUMET_EXPECTED_BROWSER");
  return psz != nullptr ? psz : "";
}
