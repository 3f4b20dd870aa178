#pragma once
// What portable code needs of the platform's wide-string functions, on
// UTF-16 text (char16_t). The same code serves both targets.
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// Length up to the NUL; 0 for a missing text.
std::size_t WcsLen(const char16_t* psz);

// Compares without regard to the case of ASCII letters, as _wcsicmp does in
// the C run-time's default locale; <0, 0 or >0.
int WcsICmp(std::u16string_view a, std::u16string_view b);
int WcsNICmp(std::u16string_view a, std::u16string_view b, std::size_t n);

// ASCII case-insensitive comparison of narrow texts, like _stricmp.
int StrICmp(const char* a, const char* b);

// First occurrence of needle in hay, like wcsstr; npos when absent.
std::size_t WcsStr(std::u16string_view hay, std::u16string_view needle);
// The same without regard to the case of ASCII letters, like StrStrIW; an
// empty needle is found at 0.
std::size_t WcsStrI(std::u16string_view hay, std::u16string_view needle);

// Bounded formatter in the manner of _snwprintf: writes at most cchBuffer-1
// characters and always terminates (when cchBuffer > 0). Returns the number
// of characters written, or -1 when the output was cut.
// Conversions: %d %i %u %x %X %c %% with flags '-', '0', width and the
// modifiers h, l, ll; %s, %ls and %ws take a UTF-16 text, %hs and %S a narrow
// one. A missing text prints as "(null)".
int FormatW(char16_t* pszBuffer, std::size_t cchBuffer, const char16_t* pszFormat, ...);
int FormatWV(char16_t* pszBuffer, std::size_t cchBuffer, const char16_t* pszFormat, std::va_list args);

// UTF-8 <-> UTF-16 without any checks beyond well-formedness; for the
// platform layer's own use (file names, settings, diagnostics). Ill-formed
// input becomes U+FFFD.
std::u16string Utf8ToU16(std::string_view s);
std::string U16ToUtf8(std::u16string_view s);
// The same into pOut, which must hold the count returned by a call with
// pOut null; the count of units (bytes) either way. No copy is made.
std::size_t Utf8ToU16(std::string_view s, char16_t* pOut);
std::size_t U16ToUtf8(std::u16string_view s, char* pOut);

}  // namespace plat
