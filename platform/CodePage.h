#pragma once
// The platform's code-page converters, for UTF-8 (the only code page the
// program converts with). Failures set the thread's last error.
#include "platform/Types.h"

namespace plat {

inline constexpr unsigned int CP_UTF8_ = 65001;

// Like WideCharToMultiByte without default character: converts cchWide
// units (-1: up to and including the NUL). With cbMulti 0 returns the size
// needed; otherwise the bytes written, 0 on failure (ERROR_INSUFFICIENT_BUFFER,
// ERROR_INVALID_PARAMETER, ERROR_INVALID_FLAGS). Unpaired surrogates become U+FFFD.
int WideCharToMultiByte(unsigned int uCodePage, DWORD dwFlags, const char16_t* pwszWide, int cchWide, char* pszMulti,
                        int cbMulti);
// Like MultiByteToWideChar; ill-formed UTF-8 becomes U+FFFD.
int MultiByteToWideChar(unsigned int uCodePage, DWORD dwFlags, const char* pszMulti, int cbMulti, char16_t* pwszWide,
                        int cchWide);

}  // namespace plat
