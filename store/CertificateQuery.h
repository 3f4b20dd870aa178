#pragma once
// Single facts of a certificate, by query id: names, serial number, validity,
// key identifier and usage, and the provider and container of its private key.
#include <memory>

#include "core/ResultCodes.h"
#include "platform/CertStore.h"
#include "platform/Time.h"
#include "platform/Types.h"

inline constexpr plat::DWORD QUERYID_SUBJECT_FULL = 1;
inline constexpr plat::DWORD QUERYID_SUBJECT_SIMPLE = 2;
inline constexpr plat::DWORD QUERYID_ISSUER = 3;
inline constexpr plat::DWORD QUERYID_SERIALNUMBER = 4;
inline constexpr plat::DWORD QUERYID_PROVIDERNAME = 5;
inline constexpr plat::DWORD QUERYID_TODATE = 6;
inline constexpr plat::DWORD QUERYID_FROMDATE = 7;
inline constexpr plat::DWORD QUERYID_SUBJECTKEYID = 8;
inline constexpr plat::DWORD QUERYID_KEYUSAGE = 9;
inline constexpr plat::DWORD QUERYID_CONTAINERNAME = 10;
inline constexpr plat::DWORD QUERYID_CN = 11;

// The answer of QueryCertContextInfo; the query id decides which member it fills.
struct CertQueryAnswer {
  std::unique_ptr<char16_t[]> pwszText;  // 1, 2, 3, 5, 10, 11
  std::unique_ptr<plat::BYTE[]> pbData;  // 4 (least significant byte first), 8
  plat::SYSTEMTIME stTime{};             // 6, 7 (UTC)
  plat::DWORD dwKeyUsage = 0;            // 9: the first byte of the key-usage bits
};

// dwLength: characters with the NUL for the names (1, 2, 3, 11), characters
// without it for the provider and container (5, 10), bytes for 4 and 8, 16
// for the times, 4 for the key usage. ZUVO_E_QUERY_TYPE_NOT_SUPPORTED for an
// id outside 1 to 11.
ZUVO_RESULT QueryCertContextInfo(plat::DWORD& dwLength, CertQueryAnswer& answer, const plat::CERT_CONTEXT* pCertContext,
                                 plat::DWORD dwQueryID);

// The functions behind the ids. Names are written most specific part first,
// unquoted; dwStrType is CERT_X500_NAME_STR or CERT_SIMPLE_NAME_STR.
ZUVO_RESULT GetCertSubject(const plat::CERT_CONTEXT* pCertContext, std::unique_ptr<char16_t[]>& pwszSubject,
                           plat::DWORD& dwLength, plat::DWORD dwStrType);
ZUVO_RESULT GetCertIssuer(const plat::CERT_CONTEXT* pCertContext, std::unique_ptr<char16_t[]>& pwszIssuer,
                          plat::DWORD& dwLength);
ZUVO_RESULT GetCertSerialNumber(const plat::CERT_CONTEXT* pCertContext, std::unique_ptr<plat::BYTE[]>& pbSerial,
                                plat::DWORD& dwLength);
ZUVO_RESULT GetCertProviderName(const plat::CERT_CONTEXT* pCertContext, std::unique_ptr<char16_t[]>& pwszName,
                                plat::DWORD& dwLength);
ZUVO_RESULT GetCertToDate(const plat::CERT_CONTEXT* pCertContext, plat::SYSTEMTIME& stTime, plat::DWORD& dwLength);
ZUVO_RESULT GetCertFromDate(const plat::CERT_CONTEXT* pCertContext, plat::SYSTEMTIME& stTime, plat::DWORD& dwLength);
// With no answer (nullptr) only tells whether the extension is there.
ZUVO_RESULT GetCertSubjectKeyID(const plat::CERT_CONTEXT* pCertContext, std::unique_ptr<plat::BYTE[]>* ppbKeyID,
                                plat::DWORD& dwLength);
ZUVO_RESULT GetCertKeyUsage(const plat::CERT_CONTEXT* pCertContext, plat::DWORD& dwKeyUsage, plat::DWORD& dwLength);
ZUVO_RESULT GetCertContainerName(const plat::CERT_CONTEXT* pCertContext, std::unique_ptr<char16_t[]>& pwszName,
                                 plat::DWORD& dwLength);
ZUVO_RESULT GetCertCN(const plat::CERT_CONTEXT* pCertContext, std::unique_ptr<char16_t[]>& pwszCN,
                      plat::DWORD& dwLength);

// The key-provider property (CERT_KEY_PROV_INFO_PROP_ID) in a new buffer laid
// out as CRYPT_KEY_PROV_INFO; CRYPT_E_NOT_FOUND when the certificate has none.
ZUVO_RESULT GetCertificateContextProperty(plat::DWORD& cbData, const plat::CERT_CONTEXT* pCertContext,
                                          std::unique_ptr<plat::BYTE[]>& pbData);
