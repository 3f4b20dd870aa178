#include "store/Base64Text.h"

#include "core/Base64.h"
#include "core/TextConversion.h"

ZUVO_RESULT DecodeBase64Text(const TraceHelper& traceScope_, const char16_t* pwszText,
                             std::unique_ptr<plat::BYTE[]>& pbData, plat::DWORD& cbData) {
  std::unique_ptr<char[]> pszUTF8;
  plat::DWORD dwUTF8Len = 0;
  ZUVO_RESULT hResult = UTF16ToUTF8(pwszText, pszUTF8, dwUTF8Len);
  if (WTRACE_FAILS(hResult < 0, "UTF16ToUTF8", hResult, "FAILED(hResult)")) return hResult;
  hResult = Base64DecodeEx(static_cast<int>(dwUTF8Len), pszUTF8.get(), pbData, cbData);
  if (WTRACE_FAILS(hResult < 0, "Base64DecodeEx", hResult, "FAILED(hResult)")) return hResult;
  return ZUVO_OK;
}
