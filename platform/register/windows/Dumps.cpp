// The dumps on Windows: the user's own temporary folder, entries seen
// without following a link or junction.
#include "platform/register/Dumps.h"

#include <system_error>

#include "platform/Files.h"

namespace reg {
namespace {

constexpr int kErrorAccessDenied = 5;
constexpr int kErrorPathNotFound = 3;

std::filesystem::path TempFolder() {
  char16_t buffer[4096] = {};
  plat::DWORD n = plat::GetTempPathW(sizeof buffer / sizeof buffer[0], buffer);
  return n == 0 || n >= sizeof buffer / sizeof buffer[0] ? std::filesystem::path()
                                                         : std::filesystem::path(std::u16string(buffer, n));
}

}  // namespace

int ListDumps(std::filesystem::path* pFolder, std::vector<Dump>* pDumps) {
  *pFolder = TempFolder();
  std::error_code ec;
  std::filesystem::directory_iterator it(*pFolder, ec);
  if (pFolder->empty() || ec) return kErrorPathNotFound;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return kErrorAccessDenied;
    std::u16string name = it->path().filename().u16string();
    if (!IsDumpName(name) || !std::filesystem::is_regular_file(it->symlink_status(ec))) continue;
    std::uintmax_t bytes = std::filesystem::file_size(it->path(), ec);
    auto written = std::filesystem::last_write_time(it->path(), ec);
    if (ec) continue;
    auto age = std::chrono::duration_cast<std::chrono::seconds>(now - written).count();
    pDumps->push_back({name, bytes, static_cast<std::int64_t>(age)});
  }
  return 0;
}

int RemoveDump(const std::filesystem::path& folder, const std::u16string& name) {
  std::error_code ec;
  std::filesystem::path path = folder / name;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) return kErrorAccessDenied;
  return std::filesystem::remove(path, ec) ? 0 : kErrorAccessDenied;
}

}  // namespace reg
