#include <windows.h>

#include "platform/Registry.h"
#include "platform/core/windows/WideCast.h"

namespace plat {
namespace {
::HKEY N(HKEY h) { return reinterpret_cast<::HKEY>(h); }
}  // namespace

HKEY HKeyLocalMachine() { return reinterpret_cast<HKEY>(HKEY_LOCAL_MACHINE); }
HKEY HKeyCurrentUser() { return reinterpret_cast<HKEY>(HKEY_CURRENT_USER); }

LONG RegOpenKeyExW(HKEY hKey, const char16_t* pszSubKey, DWORD ulOptions, DWORD samDesired, HKEY* phkResult) {
  return ::RegOpenKeyExW(N(hKey), win::W(pszSubKey), ulOptions, samDesired, reinterpret_cast<::HKEY*>(phkResult));
}

LONG RegCreateKeyExW(HKEY hKey, const char16_t* pszSubKey, DWORD samDesired, HKEY* phkResult, DWORD* pdwDisposition) {
  ::DWORD disposition = 0;
  LONG rc = ::RegCreateKeyExW(N(hKey), win::W(pszSubKey), 0, nullptr, REG_OPTION_NON_VOLATILE, samDesired, nullptr,
                              reinterpret_cast<::HKEY*>(phkResult), &disposition);
  if (pdwDisposition != nullptr) *pdwDisposition = disposition;
  return rc;
}

LONG RegQueryValueExW(HKEY hKey, const char16_t* pszValueName, DWORD* pdwType, BYTE* pbData, DWORD* pcbData) {
  ::DWORD type = 0;
  ::DWORD size = pcbData != nullptr ? *pcbData : 0;
  LONG rc = ::RegQueryValueExW(N(hKey), win::W(pszValueName), nullptr, &type, pbData, pcbData != nullptr ? &size : nullptr);
  if (pdwType != nullptr) *pdwType = type;
  if (pcbData != nullptr) *pcbData = size;
  return rc;
}

LONG RegSetValueExW(HKEY hKey, const char16_t* pszValueName, DWORD dwType, const BYTE* pbData, DWORD cbData) {
  return ::RegSetValueExW(N(hKey), win::W(pszValueName), 0, dwType, pbData, cbData);
}

LONG RegDeleteValueW(HKEY hKey, const char16_t* pszValueName) { return ::RegDeleteValueW(N(hKey), win::W(pszValueName)); }
LONG RegDeleteKeyW(HKEY hKey, const char16_t* pszSubKey) { return ::RegDeleteKeyW(N(hKey), win::W(pszSubKey)); }
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, char16_t* pszName, DWORD* pcchName) {
  ::DWORD cch = *pcchName;
  LONG rc = ::RegEnumKeyExW(N(hKey), dwIndex, win::W(pszName), &cch, nullptr, nullptr, nullptr, nullptr);
  *pcchName = cch;
  return rc;
}
LONG RegCloseKey(HKEY hKey) { return ::RegCloseKey(N(hKey)); }

}  // namespace plat
