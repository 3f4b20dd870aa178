#include "store/CertificateChainDelete.h"

#include <memory>

#include "core/Misc.h"
#include "platform/CertStoreConstants.h"
#include "platform/LastError.h"
#include "store/RootStoreRegistry.h"
#include "trace/Trace.h"

namespace {

constexpr plat::DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

using Row = DiscardedCertificate;
constexpr Row::Kind I = Row::Intermediate;
constexpr Row::Kind R = Row::Root;

// The tables: deployment data, generated with the demo authorities.
constexpr DiscardedCertificate kRSADiscardCerts[] = {
#include "store/deployment/DiscardedRSA.inc"
};
constexpr DiscardedCertificate kSM2DiscardCerts[] = {
#include "store/deployment/DiscardedSM2.inc"
};

// Takes the table by reference to array, so N comes from the table itself and rows can be added to
// the data without touching a count.
template <std::size_t N>
void DeleteDiscardCerts(const DiscardedCertificate (&rows)[N]) {
  for (const DiscardedCertificate& row : rows) {
    if (row.kind == Row::Intermediate) {
      TraceStepResult(DeleteIntermediateCert(row.pwszName1, row.pwszName2, row.pwszName3), u"DeleteIntermediateCert");
    } else {
      // A root is its own issuer, so pwszName1 serves as both first and last argument. The middle
      // two swap roles against an intermediate row: here pwszName2 is the thumbprint and pwszName3
      // the serial number.
      TraceStepResult(DeleteTrustedRootCert(row.pwszName1, row.pwszName2, row.pwszName3, row.pwszName1),
                      u"DeleteTrustedRootCert");
    }
  }
}

// The filter of a row: subject, issuer and serial number, nothing else.
CertificateFilter RowFilter(const char16_t* pwszIssuer, const char16_t* pwszSubject,
                            const std::unique_ptr<plat::BYTE[]>& pbSerial, plat::DWORD cbSerial) {
  // The length set below reaches four bytes past the parsed value: a 16-byte serial number gives
  // 20. The buffer from ConvertStringToBinaryData must therefore hold at least cbSerial + 4 bytes.
  // Both callers keep that buffer alive for as long as they use the filter.
  CertificateFilter filter;
  filter.pwszSubjectDN = pwszSubject;
  filter.pwszIssuerDN = pwszIssuer;
  // The parsed value and the four zero bytes after it.
  filter.pbySerialNumber = CertificateFilterBytes{pbSerial.get(), cbSerial + 4};
  return filter;
}

// What both kinds of row begin with, traced in the caller's scope: the row's
// serial number parsed into pbSerial, its filter (which points into
// pbSerial), and its certificates taken out of the machine's "CA" store.
ZUVO_RESULT DeleteFromMachineStore(const TraceHelper& traceScope_, const char16_t* pwszIssuer,
                                   const char16_t* pwszSerialNumber, const char16_t* pwszSubject,
                                   std::unique_ptr<plat::BYTE[]>& pbSerial, CertificateFilter& filter) {
  plat::DWORD cbSerial = 0;
  ZUVO_RESULT hResult = ConvertStringToBinaryData(cbSerial, pwszSerialNumber, pbSerial);
  if (WTRACE_FAILS(hResult < 0, "ConvertStringToBinaryData", hResult, "FAILED(hResult)")) return hResult;
  filter = RowFilter(pwszIssuer, pwszSubject, pbSerial, cbSerial);
  hResult = DeleteCertificateFromStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, filter);
  if (WTRACE_FAILS(hResult < 0, "DeleteCertificateFromStore(CERT_SYSTEM_STORE_LOCAL_MACHINE)", hResult,
                   "FAILED(hResult)")) {
    return hResult;
  }
  return ZUVO_OK;
}

}  // namespace

ZUVO_RESULT DeleteRSADiscardCert() {
  TRACE_FUNCTION("DeleteRSADiscardCert");
  DeleteDiscardCerts(kRSADiscardCerts);
  return ZUVO_OK;
}

ZUVO_RESULT DeleteSM2DiscardCert() {
  TRACE_FUNCTION("DeleteSM2DiscardCert");
  DeleteDiscardCerts(kSM2DiscardCerts);
  return ZUVO_OK;
}

ZUVO_RESULT DeleteIntermediateCert(const char16_t* pwszIssuer, const char16_t* pwszSerialNumber,
                                   const char16_t* pwszSubject) {
  TRACE_FUNCTION("DeleteIntermediateCert");
  std::unique_ptr<plat::BYTE[]> pbSerial;
  CertificateFilter filter;
  ZUVO_RESULT hResult =
      DeleteFromMachineStore(traceScope_, pwszIssuer, pwszSerialNumber, pwszSubject, pbSerial, filter);
  if (hResult < 0) return hResult;
  hResult = DeleteCertificateFromStore(CERT_SYSTEM_STORE_CURRENT_USER, filter);
  if (WTRACE_FAILS(hResult < 0, "DeleteCertificateFromStore(CERT_SYSTEM_STORE_CURRENT_USER)", hResult,
                   "FAILED(hResult)")) {
    return hResult;
  }
  return ZUVO_OK;
}

ZUVO_RESULT DeleteTrustedRootCert(const char16_t* pwszIssuer, const char16_t* pwszThumbprint,
                                  const char16_t* pwszSerialNumber, const char16_t* pwszSubject) {
  TRACE_FUNCTION("DeleteTrustedRootCert");
  std::unique_ptr<plat::BYTE[]> pbSerial;
  CertificateFilter filter;
  ZUVO_RESULT hResult =
      DeleteFromMachineStore(traceScope_, pwszIssuer, pwszSerialNumber, pwszSubject, pbSerial, filter);
  if (hResult < 0) return hResult;
  hResult = DeleteRegistryKey(pwszThumbprint);
  if (WTRACE_FAILS(hResult < 0, "DeleteRegistryKey", hResult, "FAILED(hResult)")) return hResult;
  return ZUVO_OK;
}

ZUVO_RESULT DeleteCertificateFromStore(plat::DWORD dwFlag, const CertificateFilter& filter) {
  TRACE_FUNCTION("DeleteCertificateFromStore");
  if (WTRACE_FAILS(CERT_SYSTEM_STORE_LOCAL_MACHINE != dwFlag && CERT_SYSTEM_STORE_CURRENT_USER != dwFlag,
                   "Check parameter", E_INVALIDARG,
                   "(CERT_SYSTEM_STORE_LOCAL_MACHINE != dwFlag && CERT_SYSTEM_STORE_CURRENT_USER != dwFlag)")) {
    return E_INVALIDARG;
  }
  plat::UniqueCertStore store(plat::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, kEncoding, 0, dwFlag, u"CA"));
  if (!store) {
    return WTRACE_FAILURE("CertOpenStore(CA)", ResultToHResult(static_cast<std::int32_t>(plat::GetLastError())),
                          "NULL == hCertStore");
  }
  CertificateList candidates;
  ZUVO_RESULT hResult = ExtractCertificatesFromStore(store.get(), candidates);
  if (WTRACE_FAILS(hResult < 0, "ExtractCertificatesFromStore", hResult, "FAILED(hResult)")) return hResult;
  CertificateList filtered;
  hResult = FilterCertificates(&filter, filtered, candidates);
  if (WTRACE_FAILS(hResult < 0, "FilterCertificates", hResult, "FAILED(hResult)")) return hResult;
  for (std::size_t i = 0; i < filtered.size(); ++i) {
    const plat::CERT_CONTEXT* pDuplicate = plat::CertDuplicateCertificateContext(filtered[i]);
    if (pDuplicate == nullptr) {
      WTRACE_FAILED("CertDuplicateCertificateContext", LastErrorToHResult(), "NULL == pDupCertContext");
      continue;
    }
    // The deletion releases the duplicate whatever its outcome.
    if (!plat::CertDeleteCertificateFromStore(pDuplicate)) {
      WTRACE_FAILED("CertDeleteCertificateFromStore", LastErrorToHResult(), "FALSE == bRet");
      continue;
    }
    WTRACE_OK("CertDeleteCertificateFromStore");
  }
  return ZUVO_OK;
}
