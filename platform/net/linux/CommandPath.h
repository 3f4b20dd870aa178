#pragma once
// Programs the probes start are started by their full path.
#include <string>
#include <string_view>

namespace plat::net {

// Whether the path names a regular file that we may execute.
bool IsExecutable(const std::string& strPath);
// The first absolute PATH entry that holds an executable svName; empty and
// relative entries (the current folder) are skipped, so that nothing planted
// there is started. Without PATH the system's default folders are searched.
bool FindInPath(std::string_view svName, std::string& strPath);

}  // namespace plat::net
