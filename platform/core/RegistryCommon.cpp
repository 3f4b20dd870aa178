/*
 * Reads a DWORD value and lists subkey names on top of the registry calls. The value is handed out
 * only when its type and size both match; the list keeps the names found before an error.
 */
#include "platform/Registry.h"

#include "platform/ErrorCodes.h"

namespace plat {

bool RegReadDword(HKEY hKey, const char16_t* pszValueName, DWORD* pdwValue) {
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExW(hKey, pszValueName, &type, reinterpret_cast<BYTE*>(&value), &size) != 0 || type != REG_DWORD_ ||
      size != sizeof value) {
    return false;
  }
  *pdwValue = value;
  return true;
}

LONG RegListSubKeys(HKEY hKey, std::vector<std::u16string>* names) {
  names->clear();
  // Subkey names are at most 255 characters.
  char16_t name[256];
  for (DWORD index = 0;; ++index) {
    // Set again each round, because the call replaces the capacity with the name's length.
    DWORD cch = 256;
    LONG rc = RegEnumKeyExW(hKey, index, name, &cch);
    if (rc == static_cast<LONG>(ERROR_NO_MORE_ITEMS)) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    names->emplace_back(name, cch);
  }
}

}  // namespace plat
