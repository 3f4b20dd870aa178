#pragma once
// The registry: keys of values under the machine's and the user's roots.
// On Windows the real registry; elsewhere our own hive of folders, one per
// key, each holding its values in a small text file (see linux/Registry.cpp).
#include <string>
#include <vector>

#include "platform/Types.h"

namespace plat {

using HKEY = struct RegKeyOpaque*;

HKEY HKeyLocalMachine();
HKEY HKeyCurrentUser();

inline constexpr DWORD REG_NONE_ = 0;
inline constexpr DWORD REG_SZ_ = 1;
inline constexpr DWORD REG_BINARY_ = 3;
inline constexpr DWORD REG_DWORD_ = 4;
inline constexpr DWORD REG_MULTI_SZ_ = 7;
inline constexpr DWORD KEY_READ_ = 0x20019;
inline constexpr DWORD KEY_WRITE_ = 0x20006;
inline constexpr DWORD KEY_ALL_ACCESS_ = 0xF003F;

// All return a Win32 error number (ERROR_SUCCESS on success), as the platform's do.
LONG RegOpenKeyExW(HKEY hKey, const char16_t* pszSubKey, DWORD ulOptions, DWORD samDesired, HKEY* phkResult);
LONG RegCreateKeyExW(HKEY hKey, const char16_t* pszSubKey, DWORD samDesired, HKEY* phkResult, DWORD* pdwDisposition);
LONG RegQueryValueExW(HKEY hKey, const char16_t* pszValueName, DWORD* pdwType, BYTE* pbData, DWORD* pcbData);
LONG RegSetValueExW(HKEY hKey, const char16_t* pszValueName, DWORD dwType, const BYTE* pbData, DWORD cbData);
LONG RegDeleteValueW(HKEY hKey, const char16_t* pszValueName);
LONG RegDeleteKeyW(HKEY hKey, const char16_t* pszSubKey);
// The name of subkey dwIndex (0, 1, ...) into pszName, at most *pcchName
// characters with the NUL; *pcchName becomes the length without it.
// ERROR_MORE_DATA when the buffer is too small, ERROR_NO_MORE_ITEMS past the last.
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, char16_t* pszName, DWORD* pcchName);
LONG RegCloseKey(HKEY hKey);

// Closes a key on every path out of a scope.
class RegKey {
 public:
  RegKey() = default;
  explicit RegKey(HKEY h) : h_(h) {}
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey() {
    if (h_ != nullptr) RegCloseKey(h_);
  }
  HKEY get() const { return h_; }
  HKEY* put() { return &h_; }

 private:
  HKEY h_ = nullptr;
};

// Reads a DWORD value; false when absent or of another type.
bool RegReadDword(HKEY hKey, const char16_t* pszValueName, DWORD* pdwValue);

// The names of all subkeys, in the registry's enumeration order; a Win32 error.
LONG RegListSubKeys(HKEY hKey, std::vector<std::u16string>* names);

}  // namespace plat
