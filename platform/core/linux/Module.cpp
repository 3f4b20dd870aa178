#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/Module.h"

namespace plat {
namespace {

// Any non-null value names the program's own image.
char g_imageMarker;

}  // namespace

HMODULE GetModuleHandleW(const char16_t* pszModuleName) {
  if (pszModuleName != nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return &g_imageMarker;
}

}  // namespace plat
