#pragma once
// Handing a key blob and its certificate to a provider that keeps them
// together (a vendor's): the key is imported, then the certificate set on
// it. Both steps are traced in the caller's scope, under the caller's step
// texts and at the caller's line.
#include <source_location>
#include <span>

#include "core/ResultCodes.h"
#include "platform/Crypt.h"
#include "platform/Types.h"
#include "trace/Trace.h"

struct HandOverSteps {
  const char16_t* pszImport;          // the step of CryptImportKey
  const char16_t* pszSetCertificate;  // the step of setting the certificate
  const char16_t* pszReason;          // the reason of either failure
};

ZUVO_RESULT HandOverKeyAndCertificate(const TraceHelper& traceScope_, plat::HCRYPTPROV hProv,
                                      std::span<const plat::BYTE> blob, plat::DWORD dwFlags,
                                      std::span<const plat::BYTE> certDer, const HandOverSteps& steps,
                                      std::source_location where = std::source_location::current());
