// Windows: the fake becomes the per-user Edge (local application data),
// which the module tries after the machine-wide one. The browser's command
// line starts with the word "open".
#include <cstdlib>
#include <filesystem>

#include "tests/netmodule/FakeBrowserSetup.h"

namespace {

const char kEdgeSubPath[] = "Microsoft/Edge/Application/msedge.exe";

// An unset variable becomes an empty path, which is how Install notices that a value it needs is
// missing.
std::filesystem::path FromEnvironment(const char* pszName) {
  const char* psz = std::getenv(pszName);
  return psz != nullptr ? std::filesystem::path(psz) : std::filesystem::path();
}

}  // namespace

// m_pathInstalled is filled only after a successful copy, so a skipped Install leaves nothing to
// remove. The error_code overload reports failure without throwing, which a destructor must not
// do.
FakeBrowserSetup::~FakeBrowserSetup() {
  std::error_code ec;
  if (!m_pathInstalled.empty()) std::filesystem::remove(m_pathInstalled, ec);
}

bool FakeBrowserSetup::Install(std::string& strSkipReason) {
  const std::filesystem::path pathFake = FromEnvironment("LUMET_FAKE_BROWSER");
  const std::filesystem::path pathProgramFiles = FromEnvironment("ProgramFiles");
  const std::filesystem::path pathLocal = FromEnvironment("LOCALAPPDATA");
  if (pathFake.empty() || pathLocal.empty()) {
    strSkipReason = "LUMET_FAKE_BROWSER or LOCALAPPDATA is not set";
    return false;
  }
  // This has to come before the copy: the fake in the per-user place would otherwise be found here
  // as an installed Edge.
  if (std::filesystem::exists(pathProgramFiles / kEdgeSubPath) || std::filesystem::exists(pathLocal / kEdgeSubPath)) {
    strSkipReason = "Microsoft Edge is installed and would be started";
    return false;
  }
  const std::filesystem::path pathTarget = pathLocal / kEdgeSubPath;
  std::error_code ec;
  // A failure here needs no check of its own, since copy_file then fails for want of the directory
  // and its message is the one reported.
  std::filesystem::create_directories(pathTarget.parent_path(), ec);
  if (!std::filesystem::copy_file(pathFake, pathTarget, ec)) {
    strSkipReason = "cannot place the fake browser: " + ec.message();
    return false;
  }
  m_pathInstalled = pathTarget;
  return true;
}

std::string FakeBrowserSetup::ExpectedProgramName() const { return "open"; }
