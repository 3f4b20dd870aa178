/*
 * Looks a program name up in the folders of PATH, accepting only a candidate that stat and access
 * confirm as an executable regular file.
 */
#include "platform/net/linux/CommandPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace plat::net {

namespace {

// The search path execvp uses when PATH is unset, less its current folder.
constexpr char kDefaultPath[] = "/bin:/usr/bin";

}  // namespace

bool IsExecutable(const std::string& strPath) {
  struct stat st {};
  // X_OK on a folder merely means it can be searched, so the regular-file test keeps folders out.
  return ::stat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(strPath.c_str(), X_OK) == 0;
}

bool FindInPath(std::string_view svName, std::string& strPath) {
  const char* pszPath = std::getenv("PATH");
  std::string_view svDirs(pszPath != nullptr ? pszPath : kDefaultPath);
  while (!svDirs.empty()) {
    std::size_t nEnd = svDirs.find(':');
    std::string_view svDir = svDirs.substr(0, nEnd);
    svDirs = nEnd == std::string_view::npos ? std::string_view() : svDirs.substr(nEnd + 1);
    if (svDir.empty() || svDir.front() != '/') continue;
    // The caller's string doubles as the scratch buffer, so after false it may hold the last
    // candidate tried.
    strPath.assign(svDir).append("/").append(svName);
    if (IsExecutable(strPath)) return true;
  }
  return false;
}

}  // namespace plat::net
