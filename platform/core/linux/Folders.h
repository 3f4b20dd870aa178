#pragma once
// The user's home folder, and creating a folder with its missing parents, for
// the Linux backends that keep their data in folders of their own (the
// registry hive, the data store).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace plat::linux_impl {

// $HOME when it is an absolute path, else the user database's home folder,
// as the XDG rules and most tools take it; empty when there is none. Never
// a shared folder such as /tmp, never one relative to the current folder.
inline std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

// mkdir -p; parents get the usual 0755, the folder itself the given mode.
inline bool MakeFolders(const std::string& path, mode_t mode) {
  for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    if (::mkdir(path.substr(0, pos).c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

}  // namespace plat::linux_impl
