#pragma once
// Numeric values for the provider operations of platform/Crypt.h, with the
// platform's names. Portable code only: never include next to the
// platform's own headers, which define the same names as macros.
#include <cstdint>

#include "platform/CertStoreConstants.h"  // X509_ASN_ENCODING, PKCS_7_ASN_ENCODING, szOID_*
#include "platform/CryptTypes.h"
#include "platform/Types.h"

// Provider types.
inline constexpr plat::DWORD PROV_RSA_FULL = 1;
inline constexpr plat::DWORD PROV_RSA_AES = 24;

// Provider names.
inline constexpr const char16_t* MS_DEF_PROV_W = u"Microsoft Base Cryptographic Provider v1.0";
inline constexpr const char16_t* MS_ENHANCED_PROV_W = u"Microsoft Enhanced Cryptographic Provider v1.0";
inline constexpr const char16_t* MS_ENH_RSA_AES_PROV_W = u"Microsoft Enhanced RSA and AES Cryptographic Provider";
// Our software vendor providers (type PROV_RSA_FULL): SM2 keys, and RSA keys
// kept as a device's middleware keeps them.
inline constexpr const char16_t* VARNEL_SM2_PROV_W = u"Varnel SM2 Software Cryptographic Provider";
inline constexpr const char16_t* VARNEL_RSA_PROV_W = u"Varnel RSA Software Cryptographic Provider";

// CryptAcquireContextW flags.
inline constexpr plat::DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;
inline constexpr plat::DWORD CRYPT_NEWKEYSET = 0x00000008;
inline constexpr plat::DWORD CRYPT_DELETEKEYSET = 0x00000010;
inline constexpr plat::DWORD CRYPT_MACHINE_KEYSET = 0x00000020;
inline constexpr plat::DWORD CRYPT_SILENT = 0x00000040;
// The SM2 provider's deletion flags.
inline constexpr plat::DWORD CRYPT_DELETEKEYSET_SM2 = 0xFFFF0002;

// Key specs.
inline constexpr plat::DWORD AT_KEYEXCHANGE = 1;
inline constexpr plat::DWORD AT_SIGNATURE = 2;

// CryptGenKey / CryptImportKey flags (the key length goes in the upper 16 bits).
inline constexpr plat::DWORD CRYPT_EXPORTABLE = 0x00000001;

// ALG_IDs.
inline constexpr plat::ALG_ID CALG_MD5 = 0x8003;
inline constexpr plat::ALG_ID CALG_SHA1 = 0x8004;
inline constexpr plat::ALG_ID CALG_SHA_256 = 0x800C;
inline constexpr plat::ALG_ID CALG_SHA_384 = 0x800D;
inline constexpr plat::ALG_ID CALG_SHA_512 = 0x800E;
inline constexpr plat::ALG_ID CALG_RSA_SIGN = 0x2400;
inline constexpr plat::ALG_ID CALG_RSA_KEYX = 0xA400;
inline constexpr plat::ALG_ID CALG_3DES = 0x6603;
// The SM2 provider's algorithms.
inline constexpr plat::ALG_ID CALG_SM3 = 0x800F;
inline constexpr plat::ALG_ID CALG_SM2_KEYX = 0xBE00;
inline constexpr plat::ALG_ID CALG_SM2_SIGN = 0x3E00;

// CryptSetKeyParam / CryptGetKeyParam parameters, and the KP_MODE values.
inline constexpr plat::DWORD KP_MODE = 4;
inline constexpr plat::DWORD KP_ALGID = 7;
inline constexpr plat::DWORD KP_KEYLEN = 9;
inline constexpr plat::DWORD KP_CERTIFICATE = 26;
inline constexpr plat::DWORD CRYPT_MODE_CBC = 1;
inline constexpr plat::DWORD CRYPT_MODE_ECB = 2;

// CryptGetProvParam parameters and flags.
inline constexpr plat::DWORD PP_NAME = 4;
inline constexpr plat::DWORD PP_CONTAINER = 6;
inline constexpr plat::DWORD PP_ENUMALGS_EX = 22;
inline constexpr plat::DWORD CRYPT_FIRST = 1;

// PROV_ENUMALGS_EX::dwProtocols bits.
inline constexpr plat::DWORD CRYPT_FLAG_IPSEC = 0x10;
inline constexpr plat::DWORD CRYPT_FLAG_SIGNING = 0x20;

// CryptSignHashW flags.
inline constexpr plat::DWORD CRYPT_NOHASHOID = 0x00000001;

// Key blobs: BLOBHEADER { bType, bVersion, reserved, aiKeyAlg } and, for RSA,
// RSAPUBKEY { magic, bitlen, pubexp }; numbers least significant byte first.
inline constexpr plat::BYTE SIMPLEBLOB = 0x1;
inline constexpr plat::BYTE PUBLICKEYBLOB = 0x6;
inline constexpr plat::BYTE PRIVATEKEYBLOB = 0x7;
inline constexpr plat::BYTE CUR_BLOB_VERSION = 2;
inline constexpr plat::DWORD RSA1_MAGIC = 0x31415352;  // "RSA1"
inline constexpr plat::DWORD RSA2_MAGIC = 0x32415352;  // "RSA2"

// CryptEncodeObject structure types: small numbers in the place of a name.
inline const char* const X509_ANY_STRING = reinterpret_cast<const char*>(std::uintptr_t{6});
inline const char* const PKCS_ATTRIBUTE = reinterpret_cast<const char*>(std::uintptr_t{22});
inline const char* const X509_BITS = reinterpret_cast<const char*>(std::uintptr_t{26});

// CERT_NAME_VALUE value types.
inline constexpr plat::DWORD CERT_RDN_ANY_TYPE = 0;
inline constexpr plat::DWORD CERT_RDN_ENCODED_BLOB = 1;
inline constexpr plat::DWORD CERT_RDN_OCTET_STRING = 2;
inline constexpr plat::DWORD CERT_RDN_NUMERIC_STRING = 3;
inline constexpr plat::DWORD CERT_RDN_PRINTABLE_STRING = 4;
inline constexpr plat::DWORD CERT_RDN_TELETEX_STRING = 5;
inline constexpr plat::DWORD CERT_RDN_T61_STRING = 5;
inline constexpr plat::DWORD CERT_RDN_VIDEOTEX_STRING = 6;
inline constexpr plat::DWORD CERT_RDN_IA5_STRING = 7;
inline constexpr plat::DWORD CERT_RDN_GRAPHIC_STRING = 8;
inline constexpr plat::DWORD CERT_RDN_VISIBLE_STRING = 9;
inline constexpr plat::DWORD CERT_RDN_ISO646_STRING = 9;
inline constexpr plat::DWORD CERT_RDN_GENERAL_STRING = 10;
inline constexpr plat::DWORD CERT_RDN_UNIVERSAL_STRING = 11;
inline constexpr plat::DWORD CERT_RDN_BMP_STRING = 12;
inline constexpr plat::DWORD CERT_RDN_UTF8_STRING = 13;

