#pragma once
// The machine's registry-backed root store: the chain install writes a root's
// property blob under the key its document names, the removal of discarded
// certificates deletes a root's key by its thumbprint.
#include "core/ResultCodes.h"
#include "platform/Types.h"

ZUVO_RESULT WriteCertificatetoRegistry(const char16_t* pwszImportPath, const char16_t* pwszEntryPoint,
                                       const char16_t* pwszContent);
ZUVO_RESULT RegWriteBinaryValue(const char16_t* pwszKeyPath, const char16_t* pwszSubKey, const plat::BYTE* pbData,
                                plat::DWORD cbData);
// pwszSubKey under the root store's certificates key.
ZUVO_RESULT DeleteRegistryKey(const char16_t* pwszSubKey);
