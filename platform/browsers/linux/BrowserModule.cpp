/*
 * Runs the registration tool that lies beside the program, then records the success under the
 * user's registry root. Two values there steer it: one set to 0 turns the work off, the other set
 * to nonzero says it is done. The record is written only after the tool has exited with 0, so a
 * failed attempt is repeated on the next call.
 */
#include "platform/BrowserModule.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/ErrorCodes.h"
#include "platform/Process.h"
#include "platform/Registry.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// For nonzero errors only: 2 becomes 0x80070002, but 0 would become the failure 0x80070000, so
// callers test for success first.
std::int32_t FromWin32(LONG error) { return static_cast<std::int32_t>(0x80070000u | (error & 0xFFFFu)); }

// A DWORD setting; fallback when absent or of another type.
DWORD ReadDword(HKEY key, const char16_t* name, DWORD fallback) {
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExW(key, name, &type, reinterpret_cast<BYTE*>(&value), &size) != 0 || type != REG_DWORD_ ||
      size != sizeof value) {
    return fallback;
  }
  return value;
}

// The running program's folder (the installed bindir).
bool ProgramFolder(fs::path* pFolder) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return false;
  *pFolder = exe.parent_path();
  return true;
}

}  // namespace

std::int32_t RegisterBrowserModuleOnce() {
  RegKey key;
  LONG rc = RegCreateKeyExW(HKeyCurrentUser(), kBrowserModuleKey, KEY_ALL_ACCESS_, key.put(), nullptr);
  if (rc != 0) return FromWin32(rc);
  if (ReadDword(key.get(), kRegisterBrowserModuleValue, 1) == 0 ||
      ReadDword(key.get(), kBrowserModuleRegisteredValue, 0) != 0) {
    return 0;
  }
  fs::path bindir;
  if (!ProgramFolder(&bindir)) return FromWin32(static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  const fs::path tool = bindir / "varnel-register";
  std::error_code ec;
  // weakly_canonical accepts a path whose end does not exist; is_regular_file then catches the
  // missing module.
  const fs::path module = fs::weakly_canonical(bindir / VARNEL_MODULE_FROM_BINDIR / "libvarnel-pkcs11.so", ec);
  // A program that is not installed (a build tree) has no module beside it.
  if (ec || !fs::is_regular_file(module, ec) || ::access(tool.c_str(), X_OK) != 0) {
    return FromWin32(static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  }
  ChildProcess registration;
  if (!registration.Start(tool.string(), {"install", "--module", module.string()})) return E_FAIL;
  registration.CloseInput();
  char buffer[4096];
  // The output is discarded but must be read to its end: a full pipe would block the tool, and
  // Wait with it.
  while (registration.ReadExactly(buffer, sizeof buffer) > 0) {
  }
  if (registration.Wait() != 0) return E_FAIL;
  DWORD done = 1;
  rc = RegSetValueExW(key.get(), kBrowserModuleRegisteredValue, REG_DWORD_, reinterpret_cast<const BYTE*>(&done),
                      sizeof done);
  return rc == 0 ? 0 : FromWin32(rc);
}

}  // namespace plat
