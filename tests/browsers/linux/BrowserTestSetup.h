#pragma once
// What the build tells the browser tests, and what main found out.
#include <string>

#include "tests/browsers/linux/BrowserRun.h"

namespace browsers {

// Empty when the tests run in a private network namespace; else why not.
extern std::string g_networkProblem;

inline BuildPaths TestBuildPaths() {
  return {VARNEL_BROWSER_TESTS_SOURCE, VARNEL_INSTALL_PREFIX "/bin/varnel-register", VARNEL_CHROMIUM_PROGRAM,
          VARNEL_FIREFOX_PROGRAM, VARNEL_WEB_EXT};
}

inline std::string InstalledHost() { return VARNEL_INSTALL_PREFIX "/bin/varnel"; }

}  // namespace browsers
