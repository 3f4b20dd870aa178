/*
 * Converts NUL-terminated text between UTF-16 and UTF-8. Both public functions run one template,
 * to which a direction struct supplies the character types, the platform converter and the trace
 * texts. The input is measured, the converter is asked for the output size, a buffer of that size
 * is allocated, and a second call fills it. The caller's buffer and length are assigned only once
 * each step has succeeded, so a failure leaves both as they were.
 */
#include "core/TextConversion.h"

#include <limits>
#include <new>
#include <string>

#include "platform/CodePage.h"
#include "trace/Trace.h"

namespace {

// Units up to the NUL, plus the NUL; 0 when the text is too long for the converter.
template <typename Char>
int CountWithTerminator(const Char* psz) {
  std::size_t n = std::char_traits<Char>::length(psz);
  // Compared as size_t before the cast, so n + 1 cannot overflow int: INT_MAX - 1 units give
  // INT_MAX, and INT_MAX units give 0. An empty text gives 1, which keeps 0 free to mean failure.
  return n >= static_cast<std::size_t>(std::numeric_limits<int>::max()) ? 0 : static_cast<int>(n + 1);
}

// One direction of conversion: its character types, its converter and the
// texts its trace lines carry.
struct ToUTF8 {
  using From = char16_t;
  using To = char;
  static constexpr char16_t kName[] = u"UTF16ToUTF8";
  static constexpr char kNarrowName[] = "UTF16ToUTF8";
  static constexpr char16_t kNullReason[] = u"lpwszUTF16 == NULL";
  static constexpr char16_t kLengthStep[] = u"WideCharToMultiByte - get length";
  static constexpr char16_t kConvertStep[] = u"WideCharToMultiByte - convert";
  static constexpr char16_t kNewReason[] = u"!pszUTF8";
  static int Convert(const From* pIn, int nIn, To* pOut, int nOut) {
    return plat::WideCharToMultiByte(plat::CP_UTF8_, 0, pIn, nIn, pOut, nOut);
  }
};

struct ToUTF16 {
  using From = char;
  using To = char16_t;
  static constexpr char16_t kName[] = u"UTF8ToUTF16";
  static constexpr char kNarrowName[] = "UTF8ToUTF16";
  static constexpr char16_t kNullReason[] = u"lpszUTF8 == NULL";
  static constexpr char16_t kLengthStep[] = u"MultiByteToWideChar - get length";
  static constexpr char16_t kConvertStep[] = u"MultiByteToWideChar - convert";
  static constexpr char16_t kNewReason[] = u"!pwszUTF16";
  static int Convert(const From* pIn, int nIn, To* pOut, int nOut) {
    return plat::MultiByteToWideChar(plat::CP_UTF8_, 0, pIn, nIn, pOut, nOut);
  }
};

// Needs a local named traceScope_ where it is used. It only traces; the return stays with the
// caller.
#define FAILED_LINE(step, code, reason) \
  TraceWideFailed(traceScope_.Name(), step, code, reason)

// Size query, then the conversion into a cleared buffer of that size.
template <typename Direction>
ZUVO_RESULT ConvertText(const typename Direction::From* pszIn, std::unique_ptr<typename Direction::To[]>& pszOut,
                        plat::DWORD& dwOutLen) {
  using To = typename Direction::To;
  TraceHelper traceScope_(Direction::kName, Direction::kNarrowName);
  if (pszIn == nullptr) {
    FAILED_LINE(u"Check parameter", E_POINTER, Direction::kNullReason);
    return E_POINTER;
  }
  int nIn = CountWithTerminator(pszIn);
  if (nIn == 0) {
    FAILED_LINE(u"Check parameter", E_INVALIDARG, u"text too long");
    return E_INVALIDARG;
  }
  int nSize = Direction::Convert(pszIn, nIn, nullptr, 0);
  if (nSize <= 0) {
    ZUVO_RESULT hr = LastErrorToHResult();
    FAILED_LINE(Direction::kLengthStep, hr, u"nSize <= 0");
    return hr;
  }
  // The trailing () zero-fills the array, and nothrow turns a failed allocation into a null
  // pointer, reported below as E_OUTOFMEMORY instead of an exception.
  std::unique_ptr<To[]> pszConverted(new (std::nothrow) To[static_cast<std::size_t>(nSize)]());
  if (!pszConverted) {
    FAILED_LINE(u"New Memory", E_OUTOFMEMORY, Direction::kNewReason);
    return E_OUTOFMEMORY;
  }
  if (Direction::Convert(pszIn, nIn, pszConverted.get(), nSize) <= 0) {
    ZUVO_RESULT hr = LastErrorToHResult();
    FAILED_LINE(Direction::kConvertStep, hr, u"nSize <= 0");
    return hr;
  }
  pszOut = std::move(pszConverted);
  // nSize includes the NUL because nIn did: "abc" gives nSize 4 and a length of 3, an empty text 1
  // and 0.
  dwOutLen = static_cast<plat::DWORD>(nSize - 1);
  return ZUVO_OK;
}

#undef FAILED_LINE

}  // namespace

ZUVO_RESULT UTF16ToUTF8(const char16_t* lpwszUTF16, std::unique_ptr<char[]>& pszUTF8, plat::DWORD& dwUTF8Len) {
  return ConvertText<ToUTF8>(lpwszUTF16, pszUTF8, dwUTF8Len);
}

ZUVO_RESULT UTF8ToUTF16(const char* lpszUTF8, std::unique_ptr<char16_t[]>& pwszUTF16, plat::DWORD& dwUTF16Len) {
  return ConvertText<ToUTF16>(lpszUTF8, pwszUTF16, dwUTF16Len);
}
