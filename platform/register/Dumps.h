#pragma once
// The ".ZUVO" dumps each certificate installation leaves in the user's
// temporary folder: regular files of the user named "{GUID}.ZUVO", seen
// without following a link. clean removes the ones older than a week.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace reg {

struct Dump {
  std::u16string name;
  std::uintmax_t bytes;
  std::int64_t ageSeconds;
};

// The name as installations make it: "{" 8-4-4-4-12 hex digits "}.ZUVO".
bool IsDumpName(std::u16string_view name);

// The user's temporary folder and the dumps in it. 0 or a Win32 error number.
int ListDumps(std::filesystem::path* pFolder, std::vector<Dump>* pDumps);
// Removes the dump name from folder when it still is one. 0 or a Win32 error number.
int RemoveDump(const std::filesystem::path& folder, const std::u16string& name);

}  // namespace reg
