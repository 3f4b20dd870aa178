#pragma once
// The vendor path: the provider holds the temporary private key and opens
// the envelope itself. The encrypted parts are re-packed and handed over in
// a key blob that refers to them by address:
//   RSA: 07 02 01 00 | A400 | A400 | key bits | structure bits | address
//   SM2: 07 02 01 00 | BE00 | BE00 | ciphertext bits | address
// (integers least significant byte first; the address is pointer-sized, so
// the blobs are 24 and 20 octets in a 32-bit process, 28 and 24 in a 64-bit
// one). The referenced buffer stays allocated until CryptImportKey returns.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "core/DerEncoding.h"
#include "core/ResultCodes.h"
#include "platform/Crypt.h"
#include "platform/Types.h"

inline constexpr char kOidRsaEncryption[] = "1.2.840.113549.1.1.1";
inline constexpr char kOidEnvelopeSymmetric[] = "1.3.6.1.4.1.4929.1.7";
// C1 (x and y, no format octet) and C3 of an SM2 ciphertext.
inline constexpr std::size_t kSM2C1Size = 64;
inline constexpr std::size_t kSM2C3Size = 32;

// The provider handle on the customer's container: RSA type 1 with flags 0,
// otherwise type 1 with CRYPT_VERIFYCONTEXT, which a vendor provider takes
// together with a container name.
ZUVO_RESULT GetCSPHandleofTempPublickey(const std::u16string& wstrCSPName, const std::u16string& wstrContainerName,
                                        const std::u16string& wstrKeyAlgorithm, plat::UniqueCryptProv& hProv);

// The DER OBJECT IDENTIFIER element of a dotted OID.
ZUVO_RESULT ComposeObjectIdentifier(const char* pszObjectID, OwnedBytes& oid);

// SEQUENCE { INTEGER 1, OID rsaEncryption, OID 1.3.6.1.4.1.4929.1.7,
//            OCTET STRING session key, OCTET STRING private key }
ZUVO_RESULT ComposeRSAEVPPrivateKey(std::span<const plat::BYTE> encryptedPrivateKey,
                                    std::span<const plat::BYTE> encryptedSessionKey, OwnedBytes& structure);

// The reference blobs at a given address width (the process's own in use;
// tests build both widths).
std::vector<plat::BYTE> ComposeRSAReferenceBlob(plat::DWORD dwKeyLength, plat::DWORD cbStructure,
                                                std::uint64_t qwAddress, std::size_t cbAddress = sizeof(void*));
std::vector<plat::BYTE> ComposeSM2ReferenceBlob(plat::DWORD cbCiphertext, std::uint64_t qwAddress,
                                                std::size_t cbAddress = sizeof(void*));

ZUVO_RESULT ImportEncryptCertEx_RSA(std::span<const plat::BYTE> certDer, std::span<const plat::BYTE> encryptedPrivateKey,
                                    std::span<const plat::BYTE> encryptedSessionKey, const std::u16string& wstrCSPName,
                                    plat::HCRYPTPROV hProv, plat::LONG nKeyLength,
                                    plat::DWORD nEncryptCertPrivateKeyFlags);

ZUVO_RESULT ImportEncryptCertEx_SM2(std::span<const plat::BYTE> certDer, std::span<const plat::BYTE> ciphertext,
                                    plat::HCRYPTPROV hProv, plat::DWORD nEncryptCertPrivateKeyFlags);

// C1||C3||C2 to C1||C2||C3 and back; ZUVO_E_IMPORT_ENCRYPT_CERT for fewer than 96
// octets, which cannot hold C1 and C3.
ZUVO_RESULT ConvertC1C3C2ToC1C2C3(std::span<const plat::BYTE> ciphertext, OwnedBytes& converted);
ZUVO_RESULT ConvertC1C2C3ToC1C3C2(std::span<const plat::BYTE> ciphertext, OwnedBytes& converted);

// The SM2 import with its layout attempts: as received, then read as
// C1||C3||C2 and converted, then read as C1||C2||C3 and converted. A
// ciphertext too short for C1 and C3 gets attempt 1 only and then
// ZUVO_E_IMPORT_ENCRYPT_CERT.
ZUVO_RESULT ImportEncryptCertEx_SM2WithRetries(std::span<const plat::BYTE> certDer,
                                               std::span<const plat::BYTE> ciphertext, plat::HCRYPTPROV hProv,
                                               plat::DWORD nEncryptCertPrivateKeyFlags);
