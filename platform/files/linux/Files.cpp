#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/Text.h"

namespace plat {
namespace {

// The Win32 number closest to an errno value.
DWORD Win32FromErrno(int e) {
  switch (e) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    default:
      return ERROR_CANTWRITE;
  }
}

void FailWithErrno() { SetLastError(Win32FromErrno(errno)); }

// Handles carry the descriptor plus one, so that 0 and -1 never name a file.
HANDLE HandleFromFd(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd) + 1); }
int FdFromHandle(HANDLE h) { return static_cast<int>(reinterpret_cast<std::intptr_t>(h) - 1); }

bool NativePath(const char16_t* pszPath, std::string* path) {
  if (pszPath == nullptr || *pszPath == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  *path = U16ToUtf8(pszPath);
  return true;
}

}  // namespace

HANDLE InvalidHandleValue() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)); }

DWORD GetFileAttributesW(const char16_t* pszPath) {
  std::string path;
  if (!NativePath(pszPath, &path)) return INVALID_FILE_ATTRIBUTES_;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    FailWithErrno();
    return INVALID_FILE_ATTRIBUTES_;
  }
  return S_ISDIR(st.st_mode) ? 0x10 : FILE_ATTRIBUTE_NORMAL_;  // FILE_ATTRIBUTE_DIRECTORY
}

BOOL DeleteFileW(const char16_t* pszPath) {
  std::string path;
  if (!NativePath(pszPath, &path)) return FALSE_;
  if (::unlink(path.c_str()) != 0) {
    FailWithErrno();
    return FALSE_;
  }
  return TRUE_;
}

HANDLE CreateFileW(const char16_t* pszPath, DWORD dwDesiredAccess, DWORD /*dwShareMode*/, DWORD dwCreationDisposition,
                   DWORD /*dwFlagsAndAttributes*/) {
  std::string path;
  if (!NativePath(pszPath, &path)) return InvalidHandleValue();
  if (dwCreationDisposition != CREATE_ALWAYS_) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return InvalidHandleValue();
  }
  bool read = (dwDesiredAccess & GENERIC_READ_) != 0;
  bool write = (dwDesiredAccess & GENERIC_WRITE_) != 0;
  int mode = read && write ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
  // Files of the program are private: 0600, created exclusively where
  // nothing stands, never through a link, and an existing entry is replaced
  // only when it is a regular file of this user (opened without blocking,
  // so that a FIFO put in its place cannot hold the program).
  int flags = mode | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EEXIST) {
    fd = ::open(path.c_str(), flags);
    struct stat st{};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
                    ::ftruncate(fd, 0) != 0)) {
      ::close(fd);
      SetLastError(ERROR_ACCESS_DENIED);
      return InvalidHandleValue();
    }
  }
  if (fd < 0) {
    // With O_CREAT a missing entry can only be a folder of the path; a link
    // in the file's place is refused (ELOOP).
    if (errno == ENOENT) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return InvalidHandleValue();
    }
    if (errno == ELOOP) {
      SetLastError(ERROR_ACCESS_DENIED);
      return InvalidHandleValue();
    }
    FailWithErrno();
    return InvalidHandleValue();
  }
  // Writes block as usual once the file is ours.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return HandleFromFd(fd);
}

BOOL WriteFile(HANDLE hFile, const void* pBuffer, DWORD cbToWrite, DWORD* pcbWritten) {
  if (pcbWritten != nullptr) *pcbWritten = 0;
  if (hFile == nullptr || hFile == InvalidHandleValue()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE_;
  }
  if (pBuffer == nullptr && cbToWrite != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE_;
  }
  const auto* p = static_cast<const unsigned char*>(pBuffer);
  DWORD done = 0;
  while (done < cbToWrite) {
    ssize_t n = ::write(FdFromHandle(hFile), p + done, cbToWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailWithErrno();
      if (pcbWritten != nullptr) *pcbWritten = done;
      return FALSE_;
    }
    done += static_cast<DWORD>(n);
  }
  if (pcbWritten != nullptr) *pcbWritten = done;
  return TRUE_;
}

BOOL CloseHandle(HANDLE hFile) {
  if (hFile == nullptr || hFile == InvalidHandleValue() || ::close(FdFromHandle(hFile)) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE_;
  }
  return TRUE_;
}

DWORD GetTempPathW(DWORD cchBuffer, char16_t* pszBuffer) {
  std::string dir = "/tmp";
  if (const char* t = std::getenv("TMPDIR"); t != nullptr && *t == '/') dir = t;
  if (dir.back() != '/') dir.push_back('/');
  std::u16string wide = Utf8ToU16(dir);
  auto needed = static_cast<DWORD>(wide.size() + 1);
  if (pszBuffer == nullptr || cchBuffer < needed) return needed;
  for (std::size_t i = 0; i < wide.size(); ++i) pszBuffer[i] = wide[i];
  pszBuffer[wide.size()] = 0;
  return needed - 1;
}

}  // namespace plat
