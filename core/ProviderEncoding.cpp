#include "core/ProviderEncoding.h"

#include <new>

#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "trace/Trace.h"

namespace {
constexpr plat::DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
}  // namespace

ZUVO_RESULT EncodeObject(const void* pvStructInfo, const char* lpszStructType, std::unique_ptr<plat::BYTE[]>& pbEncoded,
                         plat::DWORD& cbEncoded) {
  TRACE_FUNCTION("EncodeObject");
  plat::DWORD cbSize = 0;
  if (!plat::CryptEncodeObject(kEncoding, lpszStructType, pvStructInfo, nullptr, &cbSize)) {
    return WTRACE_FAILURE("CryptEncodeObject - get length", LastErrorToHResult(), "FALSE == bRet");
  }
  std::unique_ptr<plat::BYTE[]> pbOut(new (std::nothrow) plat::BYTE[cbSize == 0 ? 1 : cbSize]());
  if (WTRACE_FAILS(!pbOut, "New Memory", E_OUTOFMEMORY, "!pbEncoded")) return E_OUTOFMEMORY;
  if (!plat::CryptEncodeObject(kEncoding, lpszStructType, pvStructInfo, pbOut.get(), &cbSize)) {
    return WTRACE_FAILURE("CryptEncodeObject - get value", LastErrorToHResult(), "FALSE == bRet");
  }
  pbEncoded = std::move(pbOut);
  cbEncoded = cbSize;
  return ZUVO_OK;
}

ZUVO_RESULT GetProviderInfo(plat::HCRYPTPROV hProv, plat::DWORD dwParam, std::unique_ptr<plat::BYTE[]>& pbData,
                            plat::DWORD& cbData) {
  TRACE_FUNCTION("GetProviderInfo");
  plat::DWORD cbSize = 0;
  if (!plat::CryptGetProvParam(hProv, dwParam, nullptr, &cbSize, 0)) {
    return WTRACE_FAILURE("CryptGetProvParam", LastErrorToHResult(), "FALSE == bRet");
  }
  if (WTRACE_FAILS(cbSize == 0, "CryptGetProvParam", E_FAIL, "0 == dwDataLen")) return E_FAIL;
  std::unique_ptr<plat::BYTE[]> pbOut(new (std::nothrow) plat::BYTE[cbSize]());
  if (WTRACE_FAILS(!pbOut, "New Memory", E_OUTOFMEMORY, "!pbData")) return E_OUTOFMEMORY;
  const bool bRead = plat::CryptGetProvParam(hProv, dwParam, pbOut.get(), &cbSize, 0) != plat::FALSE_;
  pbData = std::move(pbOut);
  if (!bRead) return WTRACE_FAILURE("CryptGetProvParam", LastErrorToHResult(), "FALSE == bRet");
  cbData = cbSize;
  return ZUVO_OK;
}
