#include "store/ProviderList.h"

#include <algorithm>
#include <new>
#include <string>

#include "core/Misc.h"
#include "platform/Crypt.h"
#include "platform/LastError.h"
#include "trace/Trace.h"

ZUVO_RESULT GetAllCSPName(std::unique_ptr<char16_t[]>& pwszCSPNames) {
  TRACE_FUNCTION("GetAllCSPName");
  std::u16string wstrNames;
  for (plat::DWORD dwIndex = 0;; ++dwIndex) {
    plat::DWORD dwProvType = 0;
    plat::DWORD cbName = 0;
    if (!plat::CryptEnumProvidersW(dwIndex, nullptr, 0, &dwProvType, nullptr, &cbName)) {
      plat::DWORD dwError = plat::GetLastError();
      if (dwError == ERROR_NO_MORE_ITEMS) break;
      TraceValueInts("CryptEnumProvidersW: index skipped (index, error)",
                     {static_cast<std::int32_t>(dwIndex), static_cast<std::int32_t>(dwError)});
      continue;
    }
    // The size is in bytes; one character more keeps the name terminated.
    std::size_t cchName = cbName / sizeof(char16_t) + 1;
    std::unique_ptr<char16_t[]> pwszName(new (std::nothrow) char16_t[cchName]());
    if (WTRACE_FAILS(!pwszName, "New buffer", E_OUTOFMEMORY, "NULL == pwszName")) return E_OUTOFMEMORY;
    cbName = static_cast<plat::DWORD>(cchName * sizeof(char16_t));
    if (!plat::CryptEnumProvidersW(dwIndex, nullptr, 0, &dwProvType, pwszName.get(), &cbName)) {
      return WTRACE_FAILURE("CryptEnumProvidersW", LastErrorToHResult(), "FALSE == bRet");
    }
    if (!wstrNames.empty()) wstrNames += kListSeparator;
    wstrNames += pwszName.get();
  }
  std::unique_ptr<char16_t[]> pwszOut(new (std::nothrow) char16_t[wstrNames.size() + 1]());
  if (WTRACE_FAILS(!pwszOut, "New buffer", E_OUTOFMEMORY, "NULL == pwszCSPNames")) return E_OUTOFMEMORY;
  std::copy(wstrNames.begin(), wstrNames.end(), pwszOut.get());
  pwszCSPNames = std::move(pwszOut);
  return ZUVO_OK;
}
