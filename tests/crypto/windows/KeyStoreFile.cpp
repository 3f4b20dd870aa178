#include "tests/crypto/windows/KeyStoreFile.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <sqlite3.h>
#include <dpapi.h>

#include "platform/Text.h"

namespace crypto_test {
namespace {

std::wstring KeyDatabase() {
  wchar_t* folder = nullptr;
  if (FAILED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder))) return {};
  std::wstring path = std::wstring(folder) + L"\\Varnel\\keys.db";
  ::CoTaskMemFree(folder);
  return path;
}

}  // namespace

Bytes StoredPrivateKey(const std::u16string& container, std::uint32_t keySpec) {
  sqlite3* db = nullptr;
  Bytes stored;
  if (sqlite3_open16(KeyDatabase().c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    std::string name = plat::U16ToUtf8(container);
    if (sqlite3_prepare_v2(db, "SELECT private_key FROM crypt_key WHERE container = ?1 AND key_spec = ?2", -1, &st,
                           nullptr) == SQLITE_OK &&
        sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_bind_int64(st, 2, keySpec) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, 0));
      stored.assign(blob, blob + sqlite3_column_bytes(st, 0));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return stored;
}

Bytes Unsealed(const Bytes& sealed) {
  DATA_BLOB in{static_cast<DWORD>(sealed.size()), const_cast<BYTE*>(sealed.data())};
  DATA_BLOB out{};
  if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return {};
  Bytes plain(out.pbData, out.pbData + out.cbData);
  ::SecureZeroMemory(out.pbData, out.cbData);
  ::LocalFree(out.pbData);
  return plain;
}

}  // namespace crypto_test
