#include "store/ValidityTime.h"

#include "platform/LastError.h"
#include "platform/Time.h"
#include "store/CertificateQuery.h"
#include "trace/Trace.h"

ZUVO_RESULT TraceCertSubject(const plat::CERT_CONTEXT* pCertContext) {
  plat::DWORD dwLength = 0;
  CertQueryAnswer answer;
  ZUVO_RESULT hResult = QueryCertContextInfo(dwLength, answer, pCertContext, QUERYID_SUBJECT_FULL);
  if (hResult >= 0) TraceValueW("Certificate", answer.pwszText.get());
  return hResult;
}

ZUVO_RESULT CheckCertValidTime(const plat::FILETIME* pftMachineTime, int& nExpired,
                               const plat::CERT_CONTEXT* pCertContext) {
  TRACE_FUNCTION("CheckCertValidTime");
  nExpired = 0;
  if (WTRACE_FAILS(pCertContext == nullptr || pftMachineTime == nullptr, "Check parameter", E_INVALIDARG,
                   "NULL == pCertContext || NULL == pftMachineTime")) {
    return E_INVALIDARG;
  }
  ZUVO_RESULT hResult = TraceCertSubject(pCertContext);
  if (WTRACE_FAILS(hResult < 0, "QueryCertContextInfo(QUERYID_SUBJECT_FULL)", hResult, "FAILED(hResult)")) {
    return hResult;
  }
  // Only the not-after time counts; equal to the machine time is not expired.
  const plat::FILETIME& ftNotAfter = pCertContext->pCertInfo->NotAfter;
  if (plat::CompareFileTime(&ftNotAfter, pftMachineTime) == -1) {
    plat::SYSTEMTIME stUTC{};
    plat::SYSTEMTIME stLocal{};
    if (plat::FileTimeToSystemTime(&ftNotAfter, &stUTC) && plat::SystemTimeToTzSpecificLocalTime(&stUTC, &stLocal)) {
      TraceValueInts("Expired at (local)", {stLocal.wYear, stLocal.wMonth, stLocal.wDay, stLocal.wHour,
                                            stLocal.wMinute, stLocal.wSecond});
    }
    nExpired = 1;
  }
  return ZUVO_OK;
}

ZUVO_RESULT GetMachineTime(plat::FILETIME& ftMachineTime) {
  TRACE_FUNCTION("GetMachineTime");
  plat::SYSTEMTIME stLocal{};
  plat::GetLocalTime(&stLocal);
  plat::SYSTEMTIME stUTC{};
  if (!plat::TzSpecificLocalTimeToSystemTime(&stLocal, &stUTC)) {
    return WTRACE_FAILURE("TzSpecificLocalTimeToSystemTime", LastErrorToHResult(), "FALSE == bRet");
  }
  if (!plat::SystemTimeToFileTime(&stUTC, &ftMachineTime)) {
    return WTRACE_FAILURE("SystemTimeToFileTime", LastErrorToHResult(), "FALSE == bRet");
  }
  return ZUVO_OK;
}
