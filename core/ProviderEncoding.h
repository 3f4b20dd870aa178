#pragma once
// Thin wrappers over the provider layer: the structure encoder and the
// provider parameters, each returning a buffer of the caller's.
#include <memory>

#include "core/ResultCodes.h"
#include "platform/CryptTypes.h"
#include "platform/Types.h"

// CryptEncodeObject with X509_ASN_ENCODING | PKCS_7_ASN_ENCODING: size
// query, then the encoding into a buffer of that size.
ZUVO_RESULT EncodeObject(const void* pvStructInfo, const char* lpszStructType, std::unique_ptr<plat::BYTE[]>& pbEncoded,
                         plat::DWORD& cbEncoded);

// CryptGetProvParam(dwParam, flags 0). A size of 0 fails with E_FAIL. When
// the read itself fails the cleared buffer is still handed over.
ZUVO_RESULT GetProviderInfo(plat::HCRYPTPROV hProv, plat::DWORD dwParam, std::unique_ptr<plat::BYTE[]>& pbData,
                            plat::DWORD& cbData);
