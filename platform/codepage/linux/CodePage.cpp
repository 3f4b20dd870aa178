/*
 * Converts text between UTF-8 and UTF-16 behind the signatures of the Windows functions: the
 * result is a count of output units, and 0 means failure with the reason left in SetLastError.
 * Both directions go through CheckCall, turn a length of -1 into a real one and leave the rest to
 * Convert, which measures before it writes. Ill-formed input is no failure; it comes out as
 * U+FFFD.
 */
#include "platform/CodePage.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/Text.h"

namespace plat {
namespace {

bool CheckCall(unsigned int uCodePage, DWORD dwFlags, const void* pIn, int cIn, int cOut, const void* pOut) {
  if (uCodePage != CP_UTF8_) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (dwFlags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return false;
  }
  // An empty input is refused, so a result of 0 can only mean failure.
  if (pIn == nullptr || cIn == 0 || cIn < -1 || cOut < 0 || (cOut > 0 && pOut == nullptr) ||
      (cOut > 0 && pIn == pOut)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

std::size_t Units(std::string_view s, char16_t* pOut) { return Utf8ToU16(s, pOut); }
std::size_t Units(std::u16string_view s, char* pOut) { return U16ToUtf8(s, pOut); }

// Converts straight into the caller's buffer: the size query and the
// conversion each walk the input once, without a copy of the text.
template <typename In, typename Out>
int Convert(std::basic_string_view<In> svIn, Out* pOut, int cOut) {
  const std::size_t count = Units(svIn, static_cast<Out*>(nullptr));
  if (count > static_cast<std::size_t>(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (cOut == 0) return static_cast<int>(count);
  // Checked before anything is written, so a buffer that is too small keeps its old content.
  if (static_cast<std::size_t>(cOut) < count) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  Units(svIn, pOut);
  return static_cast<int>(count);
}

}  // namespace

int WideCharToMultiByte(unsigned int uCodePage, DWORD dwFlags, const char16_t* pwszWide, int cchWide, char* pszMulti,
                        int cbMulti) {
  if (!CheckCall(uCodePage, dwFlags, pwszWide, cchWide, cbMulti, pszMulti)) return 0;
  // The + 1 takes the terminator into the view, so it is converted and counted: "ab" gives 3 with
  // -1, but 2 and no terminator with a length of 2.
  std::size_t n = cchWide == -1 ? std::char_traits<char16_t>::length(pwszWide) + 1 : static_cast<std::size_t>(cchWide);
  return Convert(std::u16string_view(pwszWide, n), pszMulti, cbMulti);
}

int MultiByteToWideChar(unsigned int uCodePage, DWORD dwFlags, const char* pszMulti, int cbMulti, char16_t* pwszWide,
                        int cchWide) {
  if (!CheckCall(uCodePage, dwFlags, pszMulti, cbMulti, cchWide, pwszWide)) return 0;
  std::size_t n = cbMulti == -1 ? std::strlen(pszMulti) + 1 : static_cast<std::size_t>(cbMulti);
  return Convert(std::string_view(pszMulti, n), pwszWide, cchWide);
}

}  // namespace plat
