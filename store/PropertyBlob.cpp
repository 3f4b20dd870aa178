#include "store/PropertyBlob.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/ErrorCodes.h"
#include "store/Base64Text.h"
#include "trace/Trace.h"

namespace {

constexpr plat::DWORD kCertificatePropertyID = 32;
constexpr plat::DWORD kPropertyHeaderSize = 12;

plat::DWORD ReadLe32(const plat::BYTE* pb) {
  return pb[0] | (pb[1] << 8) | (pb[2] << 16) | (static_cast<plat::DWORD>(pb[3]) << 24);
}

}  // namespace

ZUVO_RESULT GetCertFromCertificateBlobProperties(std::unique_ptr<plat::BYTE[]>& pbCert,
                                                 const RegisteredCertificateInfo& info, plat::DWORD& cbCert) {
  TRACE_FUNCTION("GetCertFromCertificateBlobProperties");
  std::unique_ptr<plat::BYTE[]> pbRegInfo;
  plat::DWORD dwRegInfoSize = 0;
  ZUVO_RESULT hResult = DecodeBase64Text(traceScope_, info.pwszContent.get(), pbRegInfo, dwRegInfoSize);
  if (hResult < 0) return hResult;
  // Positions and lengths in 64 bits: a length near 4 GiB must not wrap.
  std::uint64_t dwCurentPos = 0;
  std::uint64_t nLen = 0;
  plat::DWORD nPropertyID = 0;
  bool bHaveEntry = false;
  while (dwRegInfoSize - dwCurentPos >= kPropertyHeaderSize) {
    nPropertyID = ReadLe32(&pbRegInfo[dwCurentPos]);
    nLen = ReadLe32(&pbRegInfo[dwCurentPos + 8]);
    dwCurentPos += kPropertyHeaderSize;
    bHaveEntry = true;
    if (nPropertyID == kCertificatePropertyID || dwCurentPos + nLen >= dwRegInfoSize) break;
    dwCurentPos += nLen;
  }
  if (WTRACE_FAILS(bHaveEntry && dwCurentPos + nLen > dwRegInfoSize, "Check property length", E_FAIL,
                   "dwCurentPos + nLen > dwRegInfoSize")) {
    return E_FAIL;
  }
  if (WTRACE_FAILS(!bHaveEntry || nPropertyID != kCertificatePropertyID, "Find certificate property", E_FAIL,
                   "nPropertyID != 32")) {
    return E_FAIL;
  }
  std::unique_ptr<plat::BYTE[]> pbOut(new (std::nothrow) plat::BYTE[nLen == 0 ? 1 : nLen]);
  if (WTRACE_FAILS(!pbOut, "New memory", E_OUTOFMEMORY, "NULL == pbCert")) return E_OUTOFMEMORY;
  if (nLen != 0) std::memcpy(pbOut.get(), &pbRegInfo[dwCurentPos], nLen);
  pbCert = std::move(pbOut);
  cbCert = static_cast<plat::DWORD>(nLen);
  return ZUVO_OK;
}
