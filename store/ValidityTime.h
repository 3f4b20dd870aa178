#pragma once
// The validity checks of the chain install: certificates that have expired on
// this machine are left out.
#include "core/ResultCodes.h"
#include "platform/CertStore.h"
#include "platform/Types.h"

// nExpired 1 when the certificate's not-after time is earlier than the machine time.
ZUVO_RESULT CheckCertValidTime(const plat::FILETIME* pftMachineTime, int& nExpired,
                               const plat::CERT_CONTEXT* pCertContext);
ZUVO_RESULT GetMachineTime(plat::FILETIME& ftMachineTime);
// The subject of a certificate, only for the trace.
ZUVO_RESULT TraceCertSubject(const plat::CERT_CONTEXT* pCertContext);
