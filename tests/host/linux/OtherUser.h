#pragma once
// The real host run as another user, which only root can do: a user the
// tests make up, with no entry in the user database, so no home folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/HostSession.h"

namespace host_linux_test {

inline constexpr unsigned kStranger = 54321;

inline bool CanActAsOthers() { return ::geteuid() == 0; }

// The host started as uid in folder, with exactly the environment given
// (NAME=value entries) and the sanitizers' settings of the test's own, so
// that an instrumented host checks what every other host of the run checks.
inline testing_support::HostSession HostAs(unsigned uid, const std::string& folder,
                                           const std::vector<std::string>& environment) {
  std::string id = std::to_string(uid);
  std::vector<std::string> args{"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", "/usr/bin/env", "-i",
                                "-C", folder};
  args.insert(args.end(), environment.begin(), environment.end());
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) args.push_back(std::string(name) + "=" + value);
  }
  args.push_back(testing_support::HostProgram());
  return testing_support::HostSession("/usr/bin/setpriv", args);
}

// A folder of the test's own that uid owns, mode 0700.
inline bool GiveTo(const std::string& folder, unsigned uid) {
  return ::chown(folder.c_str(), uid, uid) == 0 && ::chmod(folder.c_str(), 0700) == 0;
}

}  // namespace host_linux_test
