/*
 * Forwards module, string, message and resource calls to Windows, converting only pointer and
 * handle types. Results and last-error codes come back as Windows leaves them. A resource is read
 * in order: FindResourceW, then SizeofResource and LoadResource with the handle found, then
 * LockResource for the bytes.
 */
#include <windows.h>

#include "platform/Module.h"
#include "platform/core/windows/WideCast.h"

namespace plat {

HMODULE GetModuleHandleW(const char16_t* pszModuleName) { return ::GetModuleHandleW(win::W(pszModuleName)); }

int LoadStringW(HMODULE hInstance, unsigned int uID, char16_t* pszBuffer, int cchBufferMax) {
  return ::LoadStringW(static_cast<HINSTANCE>(hInstance), uID, win::W(pszBuffer), cchBufferMax);
}

DWORD FormatMessageW(DWORD dwFlags, DWORD dwMessageId, DWORD dwLanguageId, char16_t* pszBuffer, DWORD nSize) {
  // The two nulls are the message source and the insert arguments, neither of which callers can
  // supply through this signature.
  return ::FormatMessageW(dwFlags, nullptr, dwMessageId, dwLanguageId, win::W(pszBuffer), nSize, nullptr);
}

HRSRC FindResourceW(HMODULE hModule, const char16_t* pszName, const char16_t* pszType) {
  return reinterpret_cast<HRSRC>(::FindResourceW(static_cast<::HMODULE>(hModule), win::W(pszName), win::W(pszType)));
}

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  return ::SizeofResource(static_cast<::HMODULE>(hModule), reinterpret_cast<::HRSRC>(hResInfo));
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
  return ::LoadResource(static_cast<::HMODULE>(hModule), reinterpret_cast<::HRSRC>(hResInfo));
}

// The pointer refers to the module's own image: it is read-only, is not freed, and lasts while the
// module stays loaded.
const void* LockResource(HGLOBAL hResData) { return ::LockResource(hResData); }

}  // namespace plat
