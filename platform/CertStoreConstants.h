#pragma once
// Numeric values for the certificate-store operations of platform/CertStore.h.
// Portable code only: never include next to the platform's own headers,
// which define the same names as macros.
#include <cstdint>

#include "platform/Types.h"

// Store providers: small numbers in the place of the provider's name.
inline const char* const CERT_STORE_PROV_MEMORY = reinterpret_cast<const char*>(std::uintptr_t{2});
// The pointer carries a number, not the address of any text: compare it by value and never read
// through it. A reinterpret_cast from an integer is no constant expression, hence const and not
// constexpr.
inline const char* const CERT_STORE_PROV_PKCS7 = reinterpret_cast<const char*>(std::uintptr_t{5});
inline const char* const CERT_STORE_PROV_SYSTEM_W = reinterpret_cast<const char*>(std::uintptr_t{10});

// Encodings.
inline constexpr plat::DWORD X509_ASN_ENCODING = 0x00000001;
// Shares an argument with X509_ASN_ENCODING: certificate encoding in the low word, message
// encoding in the high one, so both together are 0x00010001.
inline constexpr plat::DWORD PKCS_7_ASN_ENCODING = 0x00010000;

// CertOpenStore flags: system-store locations and options.
inline constexpr plat::DWORD CERT_SYSTEM_STORE_LOCATION_MASK = 0x00FF0000;
// Locations are numbers in bits 16 to 23, not single flags. Mask first, then compare for equality;
// OR-ing this with the local machine gives 0x00030000, which is neither.
inline constexpr plat::DWORD CERT_SYSTEM_STORE_CURRENT_USER = 0x00010000;
inline constexpr plat::DWORD CERT_SYSTEM_STORE_LOCAL_MACHINE = 0x00020000;
// Closing the store then leaves the provider handle passed at opening with the caller, who must
// still release it.
inline constexpr plat::DWORD CERT_STORE_NO_CRYPT_RELEASE_FLAG = 0x00000001;
inline constexpr plat::DWORD CERT_STORE_OPEN_EXISTING_FLAG = 0x00004000;
// The options lie outside the location mask: 0x00020000 with open-existing and read-only is
// 0x0002C000, and masking gives back 0x00020000.
inline constexpr plat::DWORD CERT_STORE_READONLY_FLAG = 0x00008000;

// CertCloseStore flags.
inline constexpr plat::DWORD CERT_CLOSE_STORE_FORCE_FLAG = 0x00000001;

// Add dispositions.
inline constexpr plat::DWORD CERT_STORE_ADD_NEW = 1;
// Dispositions are alternatives, not bits: 1 | 2 would select 3, replacement.
inline constexpr plat::DWORD CERT_STORE_ADD_USE_EXISTING = 2;
inline constexpr plat::DWORD CERT_STORE_ADD_REPLACE_EXISTING = 3;
// Skips the search for a match, so the store can end up with duplicates.
inline constexpr plat::DWORD CERT_STORE_ADD_ALWAYS = 4;
// Unlike plain replacement, this carries the old certificate's properties over, such as its link
// to a private key.
inline constexpr plat::DWORD CERT_STORE_ADD_REPLACE_EXISTING_INHERIT_PROPERTIES = 5;

// CertFindCertificateInStore: what to look for.
inline constexpr plat::DWORD CERT_FIND_SHA1_HASH = 0x00010000;     // pvFindPara: CRYPT_HASH_BLOB*
inline constexpr plat::DWORD CERT_FIND_SUBJECT_NAME = 0x00020007;  // CERT_NAME_BLOB* (the name's DER)
inline constexpr plat::DWORD CERT_FIND_SUBJECT_CERT = 0x000B0000;  // CERT_INFO* (its issuer and serial number)

// Certificate properties.
inline constexpr plat::DWORD CERT_KEY_PROV_INFO_PROP_ID = 2;
inline constexpr plat::DWORD CERT_SHA1_HASH_PROP_ID = 3;
inline constexpr plat::DWORD CERT_HASH_PROP_ID = CERT_SHA1_HASH_PROP_ID;

// CertNameToStrW string types and flags.
inline constexpr plat::DWORD CERT_SIMPLE_NAME_STR = 1;
inline constexpr plat::DWORD CERT_OID_NAME_STR = 2;
inline constexpr plat::DWORD CERT_X500_NAME_STR = 3;
// From here on the values are high bits OR-ed onto one string type, for example 3 | 0x02000000 =
// 0x02000003 for X.500 text in reverse order.
inline constexpr plat::DWORD CERT_NAME_STR_SEMICOLON_FLAG = 0x40000000;
inline constexpr plat::DWORD CERT_NAME_STR_NO_PLUS_FLAG = 0x20000000;
// Without quoting, a value that contains a separator can no longer be told from two values.
inline constexpr plat::DWORD CERT_NAME_STR_NO_QUOTING_FLAG = 0x10000000;
inline constexpr plat::DWORD CERT_NAME_STR_CRLF_FLAG = 0x08000000;
inline constexpr plat::DWORD CERT_NAME_STR_COMMA_FLAG = 0x04000000;
inline constexpr plat::DWORD CERT_NAME_STR_REVERSE_FLAG = 0x02000000;

// CertGetNameStringW types and flags.
inline constexpr plat::DWORD CERT_NAME_SIMPLE_DISPLAY_TYPE = 4;
inline constexpr plat::DWORD CERT_NAME_ISSUER_FLAG = 0x1;

// CryptDecodeObjectEx flags.
inline constexpr plat::DWORD CRYPT_DECODE_NOCOPY_FLAG = 0x1;

// Certificate versions (CERT_INFO::dwVersion).
inline constexpr plat::DWORD CERT_V1 = 0;
inline constexpr plat::DWORD CERT_V2 = 1;
// The encoded version counts from zero, so add 1 for display: 2 is shown as version 3, the one
// that can carry extensions.
inline constexpr plat::DWORD CERT_V3 = 2;

// Key-usage bits of the first byte of the key-usage bit string.
inline constexpr plat::BYTE CERT_DIGITAL_SIGNATURE_KEY_USAGE = 0x80;
// Bit strings number their bits from the most significant end, so usage bit 1 is 0x40. A first
// byte of 0xA0 means digital signature (0x80) plus key encipherment (0x20).
inline constexpr plat::BYTE CERT_NON_REPUDIATION_KEY_USAGE = 0x40;
inline constexpr plat::BYTE CERT_KEY_ENCIPHERMENT_KEY_USAGE = 0x20;
inline constexpr plat::BYTE CERT_DATA_ENCIPHERMENT_KEY_USAGE = 0x10;
inline constexpr plat::BYTE CERT_KEY_AGREEMENT_KEY_USAGE = 0x08;
inline constexpr plat::BYTE CERT_KEY_CERT_SIGN_KEY_USAGE = 0x04;
inline constexpr plat::BYTE CERT_CRL_SIGN_KEY_USAGE = 0x02;
inline constexpr plat::BYTE CERT_ENCIPHER_ONLY_KEY_USAGE = 0x01;

// Object identifiers.
inline constexpr const char szOID_SUBJECT_KEY_IDENTIFIER[] = "2.5.29.14";
inline constexpr const char szOID_KEY_USAGE[] = "2.5.29.15";
inline constexpr const char szOID_SUBJECT_ALT_NAME2[] = "2.5.29.17";
inline constexpr const char szOID_BASIC_CONSTRAINTS2[] = "2.5.29.19";
inline constexpr const char szOID_COMMON_NAME[] = "2.5.4.3";
inline constexpr const char szOID_SUR_NAME[] = "2.5.4.4";
inline constexpr const char szOID_DEVICE_SERIAL_NUMBER[] = "2.5.4.5";
inline constexpr const char szOID_COUNTRY_NAME[] = "2.5.4.6";
inline constexpr const char szOID_LOCALITY_NAME[] = "2.5.4.7";
inline constexpr const char szOID_STATE_OR_PROVINCE_NAME[] = "2.5.4.8";
inline constexpr const char szOID_STREET_ADDRESS[] = "2.5.4.9";
inline constexpr const char szOID_ORGANIZATION_NAME[] = "2.5.4.10";
inline constexpr const char szOID_ORGANIZATIONAL_UNIT_NAME[] = "2.5.4.11";
inline constexpr const char szOID_TITLE[] = "2.5.4.12";
inline constexpr const char szOID_GIVEN_NAME[] = "2.5.4.42";
inline constexpr const char szOID_INITIALS[] = "2.5.4.43";
inline constexpr const char szOID_DOMAIN_COMPONENT[] = "0.9.2342.19200300.100.1.25";
inline constexpr const char szOID_RSA_emailAddr[] = "1.2.840.113549.1.9.1";
inline constexpr const char szOID_RSA_RSA[] = "1.2.840.113549.1.1.1";
inline constexpr const char szOID_RSA_MD5RSA[] = "1.2.840.113549.1.1.4";
inline constexpr const char szOID_RSA_SHA1RSA[] = "1.2.840.113549.1.1.5";
inline constexpr const char szOID_RSA_SHA256RSA[] = "1.2.840.113549.1.1.11";
