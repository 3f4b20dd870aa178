#pragma once
// Files and the temporary directory, in the platform's terms: paths are
// UTF-16, failures set the thread's last error to a Win32 error number.
#include "platform/Types.h"

namespace plat {

using HANDLE = void*;
HANDLE InvalidHandleValue();

inline constexpr DWORD GENERIC_READ_ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE_ = 0x40000000;
inline constexpr DWORD CREATE_ALWAYS_ = 2;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL_ = 0x80;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES_ = 0xFFFFFFFF;

// Like GetFileAttributesW: INVALID_FILE_ATTRIBUTES_ when nothing is there.
DWORD GetFileAttributesW(const char16_t* pszPath);
// Like DeleteFileW.
BOOL DeleteFileW(const char16_t* pszPath);
// Like CreateFileW without security attributes and template; on failure
// InvalidHandleValue(). Supports the dispositions the program uses. On
// Linux the file is private (0600), a new one is created exclusively, and a
// link, or an entry that is no regular file of this user, in its place is
// refused with ERROR_ACCESS_DENIED.
HANDLE CreateFileW(const char16_t* pszPath, DWORD dwDesiredAccess, DWORD dwShareMode, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes);
// Like WriteFile without overlapped I/O.
BOOL WriteFile(HANDLE hFile, const void* pBuffer, DWORD cbToWrite, DWORD* pcbWritten);
// Like CloseHandle, for file handles.
BOOL CloseHandle(HANDLE hFile);

// Like GetTempPathW: the temporary directory with its trailing separator.
// Returns its length without the NUL; when the buffer is too small the size
// needed (NUL included) and nothing is written; 0 on failure.
DWORD GetTempPathW(DWORD cchBuffer, char16_t* pszBuffer);

}  // namespace plat
