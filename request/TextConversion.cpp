#include "request/TextConversion.h"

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
  return n >= static_cast<std::size_t>(std::numeric_limits<int>::max()) ? 0 : static_cast<int>(n + 1);
}

}  // namespace

ZUVO_RESULT UTF16ToUTF8(const char16_t* lpwszUTF16, std::unique_ptr<char[]>& pszUTF8, plat::DWORD& dwUTF8Len) {
  TRACE_FUNCTION("UTF16ToUTF8");
  if (lpwszUTF16 == nullptr) {
    WTRACE_FAILED("Check parameter", E_POINTER, "lpwszUTF16 == NULL");
    return E_POINTER;
  }
  int cchWide = CountWithTerminator(lpwszUTF16);
  if (cchWide == 0) {
    WTRACE_FAILED("Check parameter", E_INVALIDARG, "text too long");
    return E_INVALIDARG;
  }
  int cbSize = plat::WideCharToMultiByte(plat::CP_UTF8_, 0, lpwszUTF16, cchWide, nullptr, 0);
  if (cbSize <= 0) {
    ZUVO_RESULT hr = LastErrorToHResult();
    WTRACE_FAILED("WideCharToMultiByte - get length", hr, "nSize <= 0");
    return hr;
  }
  std::unique_ptr<char[]> pszOut(new (std::nothrow) char[static_cast<std::size_t>(cbSize)]());
  if (!pszOut) {
    WTRACE_FAILED("New Memory", E_OUTOFMEMORY, "!pszUTF8");
    return E_OUTOFMEMORY;
  }
  if (plat::WideCharToMultiByte(plat::CP_UTF8_, 0, lpwszUTF16, cchWide, pszOut.get(), cbSize) <= 0) {
    ZUVO_RESULT hr = LastErrorToHResult();
    WTRACE_FAILED("WideCharToMultiByte - convert", hr, "nSize <= 0");
    return hr;
  }
  pszUTF8 = std::move(pszOut);
  dwUTF8Len = static_cast<plat::DWORD>(cbSize - 1);
  return ZUVO_OK;
}

ZUVO_RESULT UTF8ToUTF16(const char* lpszUTF8, std::unique_ptr<char16_t[]>& pwszUTF16, plat::DWORD& dwUTF16Len) {
  TRACE_FUNCTION("UTF8ToUTF16");
  if (lpszUTF8 == nullptr) {
    WTRACE_FAILED("Check parameter", E_POINTER, "lpszUTF8 == NULL");
    return E_POINTER;
  }
  int cbMulti = CountWithTerminator(lpszUTF8);
  if (cbMulti == 0) {
    WTRACE_FAILED("Check parameter", E_INVALIDARG, "text too long");
    return E_INVALIDARG;
  }
  int cchSize = plat::MultiByteToWideChar(plat::CP_UTF8_, 0, lpszUTF8, cbMulti, nullptr, 0);
  if (cchSize <= 0) {
    ZUVO_RESULT hr = LastErrorToHResult();
    WTRACE_FAILED("MultiByteToWideChar - get length", hr, "nSize <= 0");
    return hr;
  }
  std::unique_ptr<char16_t[]> pwszOut(new (std::nothrow) char16_t[static_cast<std::size_t>(cchSize)]());
  if (!pwszOut) {
    WTRACE_FAILED("New Memory", E_OUTOFMEMORY, "!pwszUTF16");
    return E_OUTOFMEMORY;
  }
  if (plat::MultiByteToWideChar(plat::CP_UTF8_, 0, lpszUTF8, cbMulti, pwszOut.get(), cchSize) <= 0) {
    ZUVO_RESULT hr = LastErrorToHResult();
    WTRACE_FAILED("MultiByteToWideChar - convert", hr, "nSize <= 0");
    return hr;
  }
  pwszUTF16 = std::move(pwszOut);
  dwUTF16Len = static_cast<plat::DWORD>(cchSize - 1);
  return ZUVO_OK;
}
