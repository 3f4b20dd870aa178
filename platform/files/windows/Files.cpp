#include "platform/Files.h"

#include <windows.h>

#include "platform/core/windows/WideCast.h"

namespace plat {

using win::W;

HANDLE InvalidHandleValue() { return INVALID_HANDLE_VALUE; }

DWORD GetFileAttributesW(const char16_t* pszPath) { return ::GetFileAttributesW(W(pszPath)); }

BOOL DeleteFileW(const char16_t* pszPath) { return ::DeleteFileW(W(pszPath)); }

HANDLE CreateFileW(const char16_t* pszPath, DWORD dwDesiredAccess, DWORD dwShareMode, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes) {
  return ::CreateFileW(W(pszPath), dwDesiredAccess, dwShareMode, nullptr, dwCreationDisposition, dwFlagsAndAttributes,
                       nullptr);
}

BOOL WriteFile(HANDLE hFile, const void* pBuffer, DWORD cbToWrite, DWORD* pcbWritten) {
  ::DWORD written = 0;
  BOOL ok = ::WriteFile(hFile, pBuffer, cbToWrite, &written, nullptr);
  if (pcbWritten != nullptr) *pcbWritten = written;
  return ok;
}

BOOL CloseHandle(HANDLE hFile) { return ::CloseHandle(hFile); }

DWORD GetTempPathW(DWORD cchBuffer, char16_t* pszBuffer) {
  return ::GetTempPathW(cchBuffer, W(pszBuffer));
}

}  // namespace plat
