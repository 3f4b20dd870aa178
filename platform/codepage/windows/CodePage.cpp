/*
 * Hands both conversions to the Windows functions of the same names, whose results and last error
 * reach the caller unchanged.
 */
#include "platform/CodePage.h"

#include <windows.h>

#include "platform/core/windows/WideCast.h"

namespace plat {

int WideCharToMultiByte(unsigned int uCodePage, DWORD dwFlags, const char16_t* pwszWide, int cchWide, char* pszMulti,
                        int cbMulti) {
  // The two nulls are the default character and its used flag, which Windows wants null for UTF-8.
  return ::WideCharToMultiByte(uCodePage, dwFlags, win::W(pwszWide), cchWide, pszMulti,
                               cbMulti, nullptr, nullptr);
}

int MultiByteToWideChar(unsigned int uCodePage, DWORD dwFlags, const char* pszMulti, int cbMulti, char16_t* pwszWide,
                        int cchWide) {
  return ::MultiByteToWideChar(uCodePage, dwFlags, pszMulti, cbMulti, win::W(pwszWide), cchWide);
}

}  // namespace plat
