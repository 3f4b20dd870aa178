/*
 * Reads a DWORD into a local first, so *pdwValue changes only when the query, type and four-byte
 * size all match.
 */
#include "platform/Registry.h"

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

}  // namespace plat
