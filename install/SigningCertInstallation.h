#pragma once
// Binding an issued certificate to the key that its request left in the
// provider: for a Microsoft provider through the current user's personal
// store, with a key-provider property naming the container; for any other
// provider through the provider itself (KP_CERTIFICATE). Also the helpers
// the encryption-certificate import shares: comma removal, Base64 decoding
// of a key or certificate text and the personal-store placement.
#include <string>

#include "core/DerEncoding.h"
#include "core/ResultCodes.h"
#include "platform/CryptTypes.h"
#include "platform/Types.h"

// wstrSignCert loses its commas in place. dwKeySpec: AT_KEYEXCHANGE or
// AT_SIGNATURE. A key algorithm other than "RSA" (any case) takes the SM2
// branch.
ZUVO_RESULT ImportSignCert(const std::u16string& wstrKeyAlgorithm, std::u16string& wstrSignCert, plat::DWORD dwKeySpec,
                           const std::u16string& wstrCSPName, const std::u16string& wstrContainerName);

// Removes every "," in place.
void EraseCommaInWstr(std::u16string& wstrText);

// UTF-16 text to UTF-8, then Base64 to bytes; an empty text fails with E_FAIL.
ZUVO_RESULT DecodeBase64Key(const std::u16string& wstrBase64, OwnedBytes& decoded);

// Adds the DER certificate to the current user's "MY" store (replacing a
// copy that is there) and names the key container in its key-provider
// property. hProv stays the caller's.
ZUVO_RESULT AddCertificateToSystemStore(const std::u16string& wstrCSPName, plat::HCRYPTPROV hProv,
                                        const plat::BYTE* pbCert, plat::DWORD cbCert, plat::DWORD dwKeySpec,
                                        const std::u16string& wstrContainerName);

// Type 24 for the Microsoft AES provider (by substring), else 1.
plat::DWORD ProviderTypeForName(const std::u16string& wstrCSPName);
// Whether the name holds "Microsoft" (case-sensitive, anywhere).
bool IsMicrosoftProvider(const std::u16string& wstrCSPName);
// "RSA" ignoring case.
bool IsRSAAlgorithm(const std::u16string& wstrKeyAlgorithm);
