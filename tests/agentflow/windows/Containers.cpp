// Wine keeps the key containers of its RSA providers in the user's registry,
// one subkey per container; our vendor providers keep theirs in their key
// store in the user's roaming application data.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <sqlite3.h>

#include <string>

#include "tests/agentflow/AgentFlowSupport.h"

namespace agentflow {
namespace {

std::size_t WineContainers() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Crypto\\RSA", 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD subkeys = 0;
  LONG rc = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
  ::RegCloseKey(key);
  return rc == ERROR_SUCCESS ? subkeys : 0;
}

std::size_t VendorContainers() {
  wchar_t* folder = nullptr;
  if (FAILED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder))) return 0;
  std::wstring path = std::wstring(folder) + L"\\Varnel\\keys.db";
  ::CoTaskMemFree(folder);
  // None made yet: none to count (and none to make by looking).
  if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
  sqlite3* db = nullptr;
  std::size_t count = 0;
  if (sqlite3_open16(path.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM crypt_container", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      count = static_cast<std::size_t>(sqlite3_column_int64(st, 0));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return count;
}

}  // namespace

std::size_t CountKeyContainers() { return WineContainers() + VendorContainers(); }

}  // namespace agentflow
