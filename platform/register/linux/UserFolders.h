#pragma once
// The user's folders as the XDG base-directory rules name them.
#include <filesystem>

namespace reg {

// HOME, which must be absolute; 0 or ERROR_PATH_NOT_FOUND (reported).
int HomeFolder(std::filesystem::path* pHome);
// $XDG_CONFIG_HOME when absolute, else ~/.config.
int ConfigFolder(std::filesystem::path* pFolder);
// $XDG_DATA_HOME when absolute, else ~/.local/share.
int DataFolder(std::filesystem::path* pFolder);

}  // namespace reg
