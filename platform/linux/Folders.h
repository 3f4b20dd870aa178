#pragma once
// Creating a folder with its missing parents, for the Linux backends that keep
// their data in folders of their own (the registry hive, the data store).
#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace plat::linux_impl {

// mkdir -p; parents get the usual 0755, the folder itself the given mode.
inline bool MakeFolders(const std::string& path, mode_t mode) {
  for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    if (::mkdir(path.substr(0, pos).c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

}  // namespace plat::linux_impl
