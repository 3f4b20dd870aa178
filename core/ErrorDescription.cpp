#include "core/ErrorDescription.h"

#include "platform/LastError.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "trace/Trace.h"

std::u16string DescribeResult(plat::HMODULE hInstance, ZUVO_RESULT nResult) {
  char16_t szDesc[kErrorDescChars] = {};
  auto code = static_cast<std::uint32_t>(nResult);
  if ((code & 0x20000000u) != 0) {
    plat::LoadStringW(hInstance, code & 0xFFFFu, szDesc, static_cast<int>(kErrorDescChars - 1));
  } else {
    plat::FormatMessageW(plat::FORMAT_MESSAGE_FROM_SYSTEM_, code, 0, szDesc, kErrorDescChars - 1);
  }
  std::size_t len = plat::WcsLen(szDesc);
  plat::FormatW(szDesc + len, kErrorDescChars - len, u"\n(0x%08x)", code);
  TraceValueW("ErrorDescription", szDesc);
  return szDesc;
}
