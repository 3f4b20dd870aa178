// String resources of the image: the table the build generated from the
// program's .rc file, in the language of the user interface.
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/Module.h"
#include "platform/core/linux/UiLanguage.h"

namespace plat {

int LoadStringW(HMODULE hInstance, unsigned int uID, char16_t* pszBuffer, int cchBufferMax) {
  if (hInstance == nullptr || pszBuffer == nullptr || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  pszBuffer[0] = 0;
  std::size_t count = 0;
  const StringResource* table = ImageStringTable(&count);
  WORD lang = linux_impl::UiLanguageIsChinese() ? 2052 : 1033;
  const char16_t* found = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    if (table[i].uID != uID) continue;
    // The language asked for, else whatever language has the string.
    if (table[i].wLanguage == lang) {
      found = table[i].pszText;
      break;
    }
    if (found == nullptr) found = table[i].pszText;
  }
  if (found == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  int n = 0;
  while (found[n] != 0 && n < cchBufferMax - 1) {
    pszBuffer[n] = found[n];
    ++n;
  }
  pszBuffer[n] = 0;
  return n;
}

}  // namespace plat
