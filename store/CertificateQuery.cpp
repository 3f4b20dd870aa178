#include "store/CertificateQuery.h"

#include <cstring>
#include <new>
#include <string>

#include "core/ProviderEncoding.h"
#include "core/TextConversion.h"
#include "platform/CertStoreConstants.h"
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/LastError.h"
#include "trace/Trace.h"

namespace {

// The certificate encoding sits in the low word and the message encoding in the high word, so one
// value serves both the name and the decode calls.
constexpr plat::DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
// Added to whatever string type NameToString is given. Without quoting, a comma inside a value
// looks like a separator: O="A, B" comes out as O=A, B.
constexpr plat::DWORD kNameFlags = CERT_NAME_STR_REVERSE_FLAG | CERT_NAME_STR_NO_QUOTING_FLAG;
constexpr plat::DWORD kSystemTimeSize = sizeof(plat::SYSTEMTIME);

// The code of a failed query call. Unlike LastErrorToHResult, every positive
// last error, one with the customer bit too, becomes the HRESULT of a Win32
// error; the rest is LastErrorToHResult's.
ZUVO_RESULT QueryFailure() {
  // Read before anything else can replace the last error. Taken as a signed number, codes with the
  // top bit set, such as CRYPT_E_NOT_FOUND (0x80092004), are negative and skip the Win32 branch.
  auto nError = static_cast<std::int32_t>(plat::GetLastError());
  // Only the low 16 bits survive: 5 and 0x20000005 both become 0x80070005.
  if (nError > 0) return static_cast<ZUVO_RESULT>(0x80070000u | (static_cast<std::uint32_t>(nError) & 0xFFFFu));
  return LastErrorToHResult();
}

// A zeroed array, or null when memory runs out, so that callers can return E_OUTOFMEMORY instead
// of letting an exception escape. A count of 0 still gives one zeroed element, which reads as an
// empty, terminated text.
template <typename T>
std::unique_ptr<T[]> NewCleared(std::size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n == 0 ? 1 : n]());
}

// A new buffer holding a copy of the bytes; logs under the caller's scope.
ZUVO_RESULT CopyBytes(const TraceHelper& traceScope_, const plat::BYTE* pbData, plat::DWORD cbData,
                      std::unique_ptr<plat::BYTE[]>& pbOut, plat::DWORD& dwLength) {
  std::unique_ptr<plat::BYTE[]> pbCopy = NewCleared<plat::BYTE>(cbData);
  if (WTRACE_FAILS(!pbCopy, "New memory", E_OUTOFMEMORY, "Dispatch memory failed.")) return E_OUTOFMEMORY;
  if (cbData != 0) std::memcpy(pbCopy.get(), pbData, cbData);
  pbOut = std::move(pbCopy);
  dwLength = cbData;
  return ZUVO_OK;
}

// CertNameToStrW twice: the length, then the text.
ZUVO_RESULT NameToString(const plat::CERT_NAME_BLOB& name, plat::DWORD dwStrType, std::unique_ptr<char16_t[]>& pwszName,
                         plat::DWORD& dwLength) {
  TRACE_FUNCTION("NameToString");
  plat::DWORD cch = plat::CertNameToStrW(kEncoding, &name, dwStrType | kNameFlags, nullptr, 0);
  if (cch == 0) return WTRACE_FAILURE("CertNameToStrW - get length", QueryFailure(), "0 == dwLength");
  std::unique_ptr<char16_t[]> pwszOut = NewCleared<char16_t>(cch);
  if (WTRACE_FAILS(!pwszOut, "New memory", E_OUTOFMEMORY, "Dispatch memory failed.")) return E_OUTOFMEMORY;
  if (plat::CertNameToStrW(kEncoding, &name, dwStrType | kNameFlags, pwszOut.get(), cch) == 0) {
    return WTRACE_FAILURE("CertNameToStrW - get value", QueryFailure(), "0 == dwLength");
  }
  pwszName = std::move(pwszOut);
  dwLength = cch;
  return ZUVO_OK;
}

// A provider parameter of the certificate's private key (PP_NAME or
// PP_CONTAINER) as UTF-16 text.
ZUVO_RESULT PrivateKeyProviderText(const plat::CERT_CONTEXT* pCertContext, plat::DWORD dwParam,
                                   std::unique_ptr<char16_t[]>& pwszText, plat::DWORD& dwLength) {
  TRACE_FUNCTION("PrivateKeyProviderText");
  plat::HCRYPTPROV hProv = 0;
  plat::DWORD dwKeySpec = 0;
  plat::BOOL fCallerFreeProv = plat::FALSE_;
  if (!plat::CryptAcquireCertificatePrivateKey(pCertContext, 0, nullptr, &hProv, &dwKeySpec, &fCallerFreeProv)) {
    return WTRACE_FAILURE("CryptAcquireCertificatePrivateKey", QueryFailure(), "FALSE == bRet");
  }
  plat::UniqueCryptProv provider(fCallerFreeProv ? hProv : 0);
  std::unique_ptr<plat::BYTE[]> pbData;
  plat::DWORD cbData = 0;
  ZUVO_RESULT hResult = GetProviderInfo(hProv, dwParam, pbData, cbData);
  if (WTRACE_FAILS(hResult < 0, "GetProviderInfo", hResult, "FAILED(hResult)")) return hResult;
  // The parameter is NUL-terminated narrow text; never read past its bytes.
  const auto* psz = reinterpret_cast<const char*>(pbData.get());
  std::string strText(psz, ::strnlen(psz, cbData));
  hResult = UTF8ToUTF16(strText.c_str(), pwszText, dwLength);
  if (WTRACE_FAILS(hResult < 0, "UTF8ToUTF16", hResult, "FAILED(hResult)")) return hResult;
  return ZUVO_OK;
}

// The value of an extension, decoded by the platform with NOCOPY (the
// structure, then its data, in one buffer). nullptr in *ppbDecoded: absent.
ZUVO_RESULT DecodeExtension(const plat::CERT_CONTEXT* pCertContext, const char* pszObjId, ZUVO_RESULT hMissing,
                            std::unique_ptr<plat::BYTE[]>& pbDecoded) {
  TRACE_FUNCTION("DecodeExtension");
  const plat::CERT_INFO* pInfo = pCertContext->pCertInfo;
  const plat::CERT_EXTENSION* pExtension = plat::CertFindExtension(pszObjId, pInfo->cExtension, pInfo->rgExtension);
  if (WTRACE_FAILS(pExtension == nullptr, "CertFindExtension", hMissing, "NULL == pCertExtension")) return hMissing;
  plat::DWORD cbDecoded = 0;
  if (!plat::CryptDecodeObjectEx(kEncoding, pszObjId, pExtension->Value.pbData, pExtension->Value.cbData,
                                 CRYPT_DECODE_NOCOPY_FLAG, nullptr, nullptr, &cbDecoded)) {
    return WTRACE_FAILURE("CryptDecodeObjectEx - get length", QueryFailure(), "FALSE == bRet");
  }
  std::unique_ptr<plat::BYTE[]> pbOut = NewCleared<plat::BYTE>(cbDecoded);
  if (WTRACE_FAILS(!pbOut, "New memory", E_OUTOFMEMORY, "Dispatch memory failed.")) return E_OUTOFMEMORY;
  if (!plat::CryptDecodeObjectEx(kEncoding, pszObjId, pExtension->Value.pbData, pExtension->Value.cbData,
                                 CRYPT_DECODE_NOCOPY_FLAG, nullptr, pbOut.get(), &cbDecoded)) {
    return WTRACE_FAILURE("CryptDecodeObjectEx - get value", QueryFailure(), "FALSE == bRet");
  }
  pbDecoded = std::move(pbOut);
  return ZUVO_OK;
}

ZUVO_RESULT ValidityTime(const plat::FILETIME& ftTime, plat::SYSTEMTIME& stTime, plat::DWORD& dwLength) {
  TRACE_FUNCTION("ValidityTime");
  if (!plat::FileTimeToSystemTime(&ftTime, &stTime)) {
    return WTRACE_FAILURE("FileTimeToSystemTime", QueryFailure(), "FALSE == bRet");
  }
  dwLength = kSystemTimeSize;
  return ZUVO_OK;
}

}  // namespace

ZUVO_RESULT QueryCertContextInfo(plat::DWORD& dwLength, CertQueryAnswer& answer, const plat::CERT_CONTEXT* pCertContext,
                                 plat::DWORD dwQueryID) {
  TRACE_FUNCTION("QueryCertContextInfo");
  if (WTRACE_FAILS(pCertContext == nullptr, "Check parameter", E_INVALIDARG, "NULL == pCertContext")) {
    return E_INVALIDARG;
  }
  switch (dwQueryID) {
    case QUERYID_SUBJECT_FULL:
      return GetCertSubject(pCertContext, answer.pwszText, dwLength, CERT_X500_NAME_STR);
    case QUERYID_SUBJECT_SIMPLE:
      return GetCertSubject(pCertContext, answer.pwszText, dwLength, CERT_SIMPLE_NAME_STR);
    case QUERYID_ISSUER:
      return GetCertIssuer(pCertContext, answer.pwszText, dwLength);
    case QUERYID_SERIALNUMBER:
      return GetCertSerialNumber(pCertContext, answer.pbData, dwLength);
    case QUERYID_PROVIDERNAME:
      return GetCertProviderName(pCertContext, answer.pwszText, dwLength);
    case QUERYID_TODATE:
      return GetCertToDate(pCertContext, answer.stTime, dwLength);
    case QUERYID_FROMDATE:
      return GetCertFromDate(pCertContext, answer.stTime, dwLength);
    case QUERYID_SUBJECTKEYID:
      return GetCertSubjectKeyID(pCertContext, &answer.pbData, dwLength);
    case QUERYID_KEYUSAGE:
      return GetCertKeyUsage(pCertContext, answer.dwKeyUsage, dwLength);
    case QUERYID_CONTAINERNAME:
      return GetCertContainerName(pCertContext, answer.pwszText, dwLength);
    case QUERYID_CN:
      return GetCertCN(pCertContext, answer.pwszText, dwLength);
    default:
      return WTRACE_FAILURE("Check query id", ZUVO_E_QUERY_TYPE_NOT_SUPPORTED, "dwQueryID not in 1..11");
  }
}

ZUVO_RESULT GetCertSubject(const plat::CERT_CONTEXT* pCertContext, std::unique_ptr<char16_t[]>& pwszSubject,
                           plat::DWORD& dwLength, plat::DWORD dwStrType) {
  TRACE_FUNCTION("GetCertSubject");
  ZUVO_RESULT hResult = NameToString(pCertContext->pCertInfo->Subject, dwStrType, pwszSubject, dwLength);
  // NameToString has already logged the platform error; this entry adds which name was being
  // converted.
  if (hResult < 0) WTRACE_FAILED("NameToString(Subject)", hResult, "FAILED(hResult)");
  return hResult;
}

// Has no string-type parameter, unlike GetCertSubject: the issuer comes in X.500 form only.
ZUVO_RESULT GetCertIssuer(const plat::CERT_CONTEXT* pCertContext, std::unique_ptr<char16_t[]>& pwszIssuer,
                          plat::DWORD& dwLength) {
  TRACE_FUNCTION("GetCertIssuer");
  ZUVO_RESULT hResult = NameToString(pCertContext->pCertInfo->Issuer, CERT_X500_NAME_STR, pwszIssuer, dwLength);
  if (hResult < 0) WTRACE_FAILED("NameToString(Issuer)", hResult, "FAILED(hResult)");
  return hResult;
}

ZUVO_RESULT GetCertSerialNumber(const plat::CERT_CONTEXT* pCertContext, std::unique_ptr<plat::BYTE[]>& pbSerial,
                                plat::DWORD& dwLength) {
  TRACE_FUNCTION("GetCertSerialNumber");
  const plat::CRYPT_INTEGER_BLOB& serial = pCertContext->pCertInfo->SerialNumber;
  // The bytes keep the platform's order. Serial 010203 is stored as 03 02 01, and
  // ConvertBinaryDataToString turns it back into "010203".
  return CopyBytes(traceScope_, serial.pbData, serial.cbData, pbSerial, dwLength);
}

// Asks the opened provider for its name. GetCertificateContextProperty instead reads what is
// recorded with the certificate and needs no access to the key.
ZUVO_RESULT GetCertProviderName(const plat::CERT_CONTEXT* pCertContext, std::unique_ptr<char16_t[]>& pwszName,
                                plat::DWORD& dwLength) {
  TRACE_FUNCTION("GetCertProviderName");
  ZUVO_RESULT hResult = PrivateKeyProviderText(pCertContext, PP_NAME, pwszName, dwLength);
  if (hResult < 0) WTRACE_FAILED("PrivateKeyProviderText(PP_NAME)", hResult, "FAILED(hResult)");
  return hResult;
}

ZUVO_RESULT GetCertToDate(const plat::CERT_CONTEXT* pCertContext, plat::SYSTEMTIME& stTime, plat::DWORD& dwLength) {
  TRACE_FUNCTION("GetCertToDate");
  return ValidityTime(pCertContext->pCertInfo->NotAfter, stTime, dwLength);
}

ZUVO_RESULT GetCertFromDate(const plat::CERT_CONTEXT* pCertContext, plat::SYSTEMTIME& stTime, plat::DWORD& dwLength) {
  TRACE_FUNCTION("GetCertFromDate");
  return ValidityTime(pCertContext->pCertInfo->NotBefore, stTime, dwLength);
}

ZUVO_RESULT GetCertSubjectKeyID(const plat::CERT_CONTEXT* pCertContext, std::unique_ptr<plat::BYTE[]>* ppbKeyID,
                                plat::DWORD& dwLength) {
  TRACE_FUNCTION("GetCertSubjectKeyID");
  const plat::CERT_INFO* pInfo = pCertContext->pCertInfo;
  if (ppbKeyID == nullptr) {
    if (plat::CertFindExtension(szOID_SUBJECT_KEY_IDENTIFIER, pInfo->cExtension, pInfo->rgExtension) != nullptr) {
      return ZUVO_OK;
    }
    return WTRACE_FAILURE("CertFindExtension", ZUVO_E_NO_SUBJECT_KEY_ID, "NULL == pCertExtension");
  }
  std::unique_ptr<plat::BYTE[]> pbDecoded;
  ZUVO_RESULT hResult =
      DecodeExtension(pCertContext, szOID_SUBJECT_KEY_IDENTIFIER, ZUVO_E_NO_SUBJECT_KEY_ID, pbDecoded);
  if (hResult < 0) return hResult;
  const auto* pKeyID = reinterpret_cast<const plat::CRYPT_DATA_BLOB*>(pbDecoded.get());
  return CopyBytes(traceScope_, pKeyID->pbData, pKeyID->cbData, *ppbKeyID, dwLength);
}

ZUVO_RESULT GetCertKeyUsage(const plat::CERT_CONTEXT* pCertContext, plat::DWORD& dwKeyUsage, plat::DWORD& dwLength) {
  TRACE_FUNCTION("GetCertKeyUsage");
  std::unique_ptr<plat::BYTE[]> pbDecoded;
  ZUVO_RESULT hResult = DecodeExtension(pCertContext, szOID_KEY_USAGE, ZUVO_E_NO_KEY_USAGE, pbDecoded);
  if (hResult < 0) return hResult;
  // The first named usage is the highest bit of the first byte: digital signature is 0x80 and key
  // encipherment 0x20, so both together give 0xA0. Bytes after the first are not read.
  const auto* pUsage = reinterpret_cast<const plat::CRYPT_BIT_BLOB*>(pbDecoded.get());
  // A key usage without any bit set has no byte at all.
  dwKeyUsage = pUsage->cbData == 0 ? 0 : pUsage->pbData[0];
  // The size of the answer's DWORD, not the number of bytes in the extension.
  dwLength = sizeof(plat::DWORD);
  return ZUVO_OK;
}

// Differs from GetCertProviderName only in the parameter asked for, and so needs the private key
// to be reachable too.
ZUVO_RESULT GetCertContainerName(const plat::CERT_CONTEXT* pCertContext, std::unique_ptr<char16_t[]>& pwszName,
                                 plat::DWORD& dwLength) {
  TRACE_FUNCTION("GetCertContainerName");
  ZUVO_RESULT hResult = PrivateKeyProviderText(pCertContext, PP_CONTAINER, pwszName, dwLength);
  if (hResult < 0) WTRACE_FAILED("PrivateKeyProviderText(PP_CONTAINER)", hResult, "FAILED(hResult)");
  return hResult;
}

ZUVO_RESULT GetCertCN(const plat::CERT_CONTEXT* pCertContext, std::unique_ptr<char16_t[]>& pwszCN,
                      plat::DWORD& dwLength) {
  TRACE_FUNCTION("GetCertCN");
  plat::DWORD cch = plat::CertGetNameStringW(pCertContext, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
  std::unique_ptr<char16_t[]> pwszOut = NewCleared<char16_t>(cch);
  if (WTRACE_FAILS(!pwszOut, "New memory", E_OUTOFMEMORY, "New memory failed.")) return E_OUTOFMEMORY;
  if (cch != 0) plat::CertGetNameStringW(pCertContext, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, pwszOut.get(), cch);
  pwszCN = std::move(pwszOut);
  dwLength = cch;
  return ZUVO_OK;
}

ZUVO_RESULT GetCertificateContextProperty(plat::DWORD& cbData, const plat::CERT_CONTEXT* pCertContext,
                                          std::unique_ptr<plat::BYTE[]>& pbData) {
  TRACE_FUNCTION("GetCertificateContextProperty");
  plat::DWORD cbSize = 0;
  if (!plat::CertGetCertificateContextProperty(pCertContext, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &cbSize)) {
    return WTRACE_FAILURE("CertGetCertificateContextProperty - get length", LastErrorToHResult(), "FALSE == bRet");
  }
  // The buffer is read as CRYPT_KEY_PROV_INFO: new[] aligns it for that.
  std::unique_ptr<plat::BYTE[]> pbOut = NewCleared<plat::BYTE>(cbSize);
  if (WTRACE_FAILS(!pbOut, "New memory", E_OUTOFMEMORY, "new memory.")) return E_OUTOFMEMORY;
  if (!plat::CertGetCertificateContextProperty(pCertContext, CERT_KEY_PROV_INFO_PROP_ID, pbOut.get(), &cbSize)) {
    return WTRACE_FAILURE("CertGetCertificateContextProperty - get value", LastErrorToHResult(), "FALSE == bRet");
  }
  pbData = std::move(pbOut);
  cbData = cbSize;
  return ZUVO_OK;
}
