#include "store/CertificateInfo.h"

#include "core/Misc.h"
#include "platform/CertStoreConstants.h"
#include "platform/Text.h"
#include "store/CertificateQuery.h"
#include "trace/Trace.h"

namespace {

constexpr char16_t kFieldSeparator = u';';
constexpr std::size_t kTimeChars = 128;

// Appends a validity time (QUERYID_FROMDATE or QUERYID_TODATE) in local time;
// when the conversion fails the UTC time is written.
ZUVO_RESULT AppendValidityTime(std::u16string& wstrRecord, const plat::CERT_CONTEXT* pCertContext,
                               plat::DWORD dwQueryID) {
  TRACE_FUNCTION("AppendValidityTime");
  CertQueryAnswer answer;
  plat::DWORD dwLength = 0;
  ZUVO_RESULT hResult = QueryCertContextInfo(dwLength, answer, pCertContext, dwQueryID);
  if (WTRACE_FAILS(hResult < 0, "QueryCertContextInfo(QUERYID_FROMDATE/QUERYID_TODATE)", hResult, "FAILED(hResult)")) {
    return hResult;
  }
  ConvertUTCtimetoLocalTime(&answer.stTime);
  std::u16string wstrTime;
  hResult = GetTimeString(&answer.stTime, wstrTime);
  if (WTRACE_FAILS(hResult < 0, "GetTimeString", hResult, "FAILED(hResult)")) return hResult;
  wstrRecord += wstrTime;
  return ZUVO_OK;
}

}  // namespace

ZUVO_RESULT GetAllCertificatesInfoinStore(std::u16string& wstrCertsInfo, plat::HCERTSTORE hCertStore) {
  TRACE_FUNCTION("GetAllCertificatesInfoinStore");
  wstrCertsInfo.clear();
  if (WTRACE_FAILS(hCertStore == nullptr, "Check parameter", E_INVALIDARG, "NULL == hCertStore")) return E_INVALIDARG;
  int nListed = 0;
  std::u16string wstrCertInfo;
  plat::UniqueCertContext pCertContext;
  for (;;) {
    // The platform frees the previous context it is handed.
    pCertContext.reset(plat::CertEnumCertificatesInStore(hCertStore, pCertContext.release()));
    if (!pCertContext) break;
    ZUVO_RESULT hResult = GetCertificateInfo(wstrCertInfo, pCertContext.get());
    if (hResult == CRYPT_E_NOT_FOUND) continue;
    if (WTRACE_FAILS(hResult < 0, "GetCertificateInfo", hResult, "FAILED(hResult)")) return hResult;
    if (nListed > 0) wstrCertsInfo += kListSeparator;
    wstrCertsInfo += wstrCertInfo;
    ++nListed;
  }
  TraceValueInts("GetAllCertificatesInfoinStore: listed", {nListed});
  return ZUVO_OK;
}

ZUVO_RESULT GetCertificateInfo(std::u16string& wstrCertInfo, const plat::CERT_CONTEXT* pCertContext) {
  TRACE_FUNCTION("GetCertificateInfo");
  wstrCertInfo.clear();
  if (WTRACE_FAILS(pCertContext == nullptr, "Check parameter", E_INVALIDARG, "NULL == pCertContext")) {
    return E_INVALIDARG;
  }

  CertQueryAnswer subject;
  plat::DWORD dwLength = 0;
  ZUVO_RESULT hResult = QueryCertContextInfo(dwLength, subject, pCertContext, QUERYID_SUBJECT_FULL);
  if (WTRACE_FAILS(hResult < 0, "QueryCertContextInfo(QUERYID_SUBJECT_FULL)", hResult, "FAILED(hResult)")) {
    return hResult;
  }
  wstrCertInfo += subject.pwszText.get();
  wstrCertInfo += kFieldSeparator;

  CertQueryAnswer serial;
  hResult = QueryCertContextInfo(dwLength, serial, pCertContext, QUERYID_SERIALNUMBER);
  if (WTRACE_FAILS(hResult < 0, "QueryCertContextInfo(QUERYID_SERIALNUMBER)", hResult, "FAILED(hResult)")) {
    return hResult;
  }
  std::unique_ptr<char16_t[]> pwszSerial;
  hResult = ConvertBinaryDataToString(dwLength, pwszSerial, serial.pbData.get());
  if (WTRACE_FAILS(hResult < 0, "ConvertBinaryDataToString", hResult, "FAILED(hResult)")) return hResult;
  wstrCertInfo += pwszSerial.get();
  wstrCertInfo += kFieldSeparator;

  hResult = AppendValidityTime(wstrCertInfo, pCertContext, QUERYID_FROMDATE);
  if (hResult < 0) return hResult;
  wstrCertInfo += kFieldSeparator;
  hResult = AppendValidityTime(wstrCertInfo, pCertContext, QUERYID_TODATE);
  if (hResult < 0) return hResult;
  wstrCertInfo += kFieldSeparator;

  std::unique_ptr<plat::BYTE[]> pbKeyProvInfo;
  plat::DWORD cbKeyProvInfo = 0;
  hResult = GetCertificateContextProperty(cbKeyProvInfo, pCertContext, pbKeyProvInfo);
  if (WTRACE_FAILS(hResult < 0, "GetCertificateContextProperty", hResult, "FAILED(hResult)")) return hResult;
  const auto* pstKeyProvInfo = reinterpret_cast<const plat::CRYPT_KEY_PROV_INFO*>(pbKeyProvInfo.get());
  if (WTRACE_FAILS(cbKeyProvInfo < sizeof(plat::CRYPT_KEY_PROV_INFO) || pstKeyProvInfo->pwszProvName == nullptr,
                   "Check ProvName", CRYPT_E_NOT_FOUND, "NULL == pstKeyProvInfo->pwszProvName")) {
    return CRYPT_E_NOT_FOUND;
  }
  wstrCertInfo += pstKeyProvInfo->pwszProvName;
  return ZUVO_OK;
}

ZUVO_RESULT ConvertUTCtimetoLocalTime(plat::SYSTEMTIME* pstTime) {
  TRACE_FUNCTION("ConvertUTCtimetoLocalTime");
  if (WTRACE_FAILS(pstTime == nullptr, "Check parameter", E_INVALIDARG, "NULL == pstTime")) return E_INVALIDARG;
  plat::FILETIME ftUTC{};
  if (!plat::SystemTimeToFileTime(pstTime, &ftUTC)) {
    return WTRACE_FAILURE("SystemTimeToFileTime", LastErrorToHResult(), "FALSE == bRet");
  }
  plat::FILETIME ftLocal{};
  if (!plat::FileTimeToLocalFileTime(&ftUTC, &ftLocal)) {
    return WTRACE_FAILURE("FileTimeToLocalFileTime", LastErrorToHResult(), "FALSE == bRet");
  }
  plat::SYSTEMTIME stLocal{};
  if (!plat::FileTimeToSystemTime(&ftLocal, &stLocal)) {
    return WTRACE_FAILURE("FileTimeToSystemTime", LastErrorToHResult(), "FALSE == bRet");
  }
  *pstTime = stLocal;
  return ZUVO_OK;
}

ZUVO_RESULT GetTimeString(const plat::SYSTEMTIME* pstTime, std::u16string& wstrTime) {
  TRACE_FUNCTION("GetTimeString");
  if (WTRACE_FAILS(pstTime == nullptr, "Check parameter", E_INVALIDARG, "NULL == pstTime")) return E_INVALIDARG;
  char16_t szTime[kTimeChars] = {};
  plat::FormatW(szTime, kTimeChars, u"%04d-%02d-%02d %02d:%02d:%02d", pstTime->wYear, pstTime->wMonth, pstTime->wDay,
                pstTime->wHour, pstTime->wMinute, pstTime->wSecond);
  wstrTime = szTime;
  return ZUVO_OK;
}
