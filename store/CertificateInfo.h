#pragma once
// The certificate listing the page receives: one record per certificate that
// is bound to a private key, "||" between records.
//
// Record: subject;serial;valid from;valid to;provider
//   subject   X.500 form, most specific part first, values unquoted
//   serial    lower-case hexadecimal, most significant byte first
//   times     local time, "YYYY-MM-DD hh:mm:ss"
//   provider  the provider named by the key-provider property
// Nothing is escaped.
#include <string>

#include "core/ResultCodes.h"
#include "platform/CertStore.h"
#include "platform/Time.h"

// The records of every certificate of the store that has a key-provider
// property, in enumeration order; wstrCertsInfo is emptied first.
ZUVO_RESULT GetAllCertificatesInfoinStore(std::u16string& wstrCertsInfo, plat::HCERTSTORE hCertStore);

// One record into wstrCertInfo (emptied first). CRYPT_E_NOT_FOUND when the
// certificate has no key-provider property or the property names no provider.
ZUVO_RESULT GetCertificateInfo(std::u16string& wstrCertInfo, const plat::CERT_CONTEXT* pCertContext);

// UTC to local time in place, with the time-zone bias in force now; the time
// is left alone on failure.
ZUVO_RESULT ConvertUTCtimetoLocalTime(plat::SYSTEMTIME* pstTime);

// "YYYY-MM-DD hh:mm:ss" into wstrTime.
ZUVO_RESULT GetTimeString(const plat::SYSTEMTIME* pstTime, std::u16string& wstrTime);
