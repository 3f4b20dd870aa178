/*
 * Defines error numbers as typed constants in the global namespace, so that portable code can
 * return and compare them without the platform's headers. Two conventions meet here: Win32 numbers
 * are unsigned and 0 means success, while HRESULT-style codes are signed and a negative value
 * means failure. The crypto codes have the HRESULT form, yet CryptoAPI-style calls report them
 * through the unsigned last-error value. The 32 bits are the same either way, but the sign matters
 * once a code is widened or printed.
 */
#pragma once
// Numeric values of the platform error codes the program produces, passes on
// or tests for. Portable code only: never include next to the platform's own
// headers, which define the same names as macros.
#include <cstdint>

// Win32 error numbers.
inline constexpr std::uint32_t ERROR_SUCCESS = 0;
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
// Distinct from ERROR_OUTOFMEMORY (14), so a test for one does not catch the other.
inline constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr std::uint32_t ERROR_INVALID_DATA = 13;
inline constexpr std::uint32_t ERROR_OUTOFMEMORY = 14;
inline constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;
inline constexpr std::uint32_t ERROR_DISK_FULL = 112;
inline constexpr std::uint32_t ERROR_FILE_EXISTS = 80;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_BROKEN_PIPE = 109;
inline constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr std::uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;
// Not a failure everywhere: QueryTraceLogger counts it as success, and RegEnumKeyExW returns it
// for a name buffer that is too small. A size-probing caller must not confuse it with
// ERROR_INSUFFICIENT_BUFFER (122).
inline constexpr std::uint32_t ERROR_MORE_DATA = 234;
// The normal end of an enumeration: with three subkeys, RegEnumKeyExW returns it for index 3.
inline constexpr std::uint32_t ERROR_NO_MORE_ITEMS = 259;
inline constexpr std::uint32_t ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr std::uint32_t ERROR_INVALID_FLAGS = 1004;
inline constexpr std::uint32_t ERROR_BADKEY = 1010;
inline constexpr std::uint32_t ERROR_CANTOPEN = 1011;
inline constexpr std::uint32_t ERROR_CANTREAD = 1012;
inline constexpr std::uint32_t ERROR_CANTWRITE = 1013;
inline constexpr std::uint32_t ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr std::uint32_t ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// HRESULT-style platform codes.
inline constexpr std::int32_t S_OK = 0;
// A success code although it is not zero: a test for < 0 lets it pass, a test for != S_OK does
// not. XmlNode::GetLastChild returns it together with an empty node.
inline constexpr std::int32_t S_FALSE = 1;
// The literal does not fit a signed 32-bit int, so it is unsigned; the cast keeps its bits and
// makes the value negative, here -2147467259.
inline constexpr std::int32_t E_FAIL = static_cast<std::int32_t>(0x80004005);
inline constexpr std::int32_t E_POINTER = static_cast<std::int32_t>(0x80004003);
inline constexpr std::int32_t E_NOTIMPL = static_cast<std::int32_t>(0x80004001);
// A Win32 number wrapped as an HRESULT: 0x80070000 plus 5, ERROR_ACCESS_DENIED. The next three are
// built alike from 14, 87 and 13, so E_OUTOFMEMORY matches ERROR_OUTOFMEMORY and not
// ERROR_NOT_ENOUGH_MEMORY.
inline constexpr std::int32_t E_ACCESSDENIED = static_cast<std::int32_t>(0x80070005);
inline constexpr std::int32_t E_OUTOFMEMORY = static_cast<std::int32_t>(0x8007000E);
inline constexpr std::int32_t E_INVALIDARG = static_cast<std::int32_t>(0x80070057);
inline constexpr std::int32_t HRESULT_INVALID_DATA = static_cast<std::int32_t>(0x8007000D);

inline constexpr std::int32_t NTE_BAD_UID = static_cast<std::int32_t>(0x80090001);
inline constexpr std::int32_t NTE_BAD_HASH = static_cast<std::int32_t>(0x80090002);
// Compared with a DWORD from GetLastError, it converts to 0x80090003 and matches. Widened to 64
// bits first, the two differ: -2146893821 here against 2148073475 there.
inline constexpr std::int32_t NTE_BAD_KEY = static_cast<std::int32_t>(0x80090003);
inline constexpr std::int32_t NTE_BAD_LEN = static_cast<std::int32_t>(0x80090004);
inline constexpr std::int32_t NTE_BAD_DATA = static_cast<std::int32_t>(0x80090005);
inline constexpr std::int32_t NTE_BAD_SIGNATURE = static_cast<std::int32_t>(0x80090006);
inline constexpr std::int32_t NTE_BAD_ALGID = static_cast<std::int32_t>(0x80090008);
inline constexpr std::int32_t NTE_BAD_FLAGS = static_cast<std::int32_t>(0x80090009);
inline constexpr std::int32_t NTE_BAD_TYPE = static_cast<std::int32_t>(0x8009000A);
inline constexpr std::int32_t NTE_BAD_KEY_STATE = static_cast<std::int32_t>(0x8009000B);
inline constexpr std::int32_t NTE_BAD_HASH_STATE = static_cast<std::int32_t>(0x8009000C);
inline constexpr std::int32_t NTE_NO_KEY = static_cast<std::int32_t>(0x8009000D);
inline constexpr std::int32_t NTE_NO_MEMORY = static_cast<std::int32_t>(0x8009000E);
inline constexpr std::int32_t NTE_EXISTS = static_cast<std::int32_t>(0x8009000F);
inline constexpr std::int32_t NTE_PERM = static_cast<std::int32_t>(0x80090010);
inline constexpr std::int32_t NTE_NOT_FOUND = static_cast<std::int32_t>(0x80090011);
inline constexpr std::int32_t NTE_BAD_PROVIDER = static_cast<std::int32_t>(0x80090013);
inline constexpr std::int32_t NTE_BAD_PROV_TYPE = static_cast<std::int32_t>(0x80090014);
inline constexpr std::int32_t NTE_BAD_PUBLIC_KEY = static_cast<std::int32_t>(0x80090015);
inline constexpr std::int32_t NTE_BAD_KEYSET = static_cast<std::int32_t>(0x80090016);
inline constexpr std::int32_t NTE_PROV_TYPE_NOT_DEF = static_cast<std::int32_t>(0x80090017);
inline constexpr std::int32_t NTE_PROV_TYPE_NO_MATCH = static_cast<std::int32_t>(0x8009001B);
inline constexpr std::int32_t NTE_KEYSET_NOT_DEF = static_cast<std::int32_t>(0x80090019);
inline constexpr std::int32_t NTE_BAD_KEYSET_PARAM = static_cast<std::int32_t>(0x8009001F);
inline constexpr std::int32_t NTE_FAIL = static_cast<std::int32_t>(0x80090020);
inline constexpr std::int32_t NTE_INTERNAL_ERROR = static_cast<std::int32_t>(0x8009002D);

// These share the upper half 0x8009 with the NTE_ codes, so only the lower 16 bits tell the two
// groups apart.
inline constexpr std::int32_t CRYPT_E_NOT_FOUND = static_cast<std::int32_t>(0x80092004);
inline constexpr std::int32_t CRYPT_E_NO_KEY_PROPERTY = static_cast<std::int32_t>(0x8009200B);
inline constexpr std::int32_t CRYPT_E_EXISTS = static_cast<std::int32_t>(0x80092005);
// The ASN.1 codes count up from CRYPT_E_ASN1_ERROR (0x80093100): this one is that base plus 0x0C,
// the next plus 0x0B.
inline constexpr std::int32_t CRYPT_E_ASN1_CHOICE = static_cast<std::int32_t>(0x8009310C);
inline constexpr std::int32_t CRYPT_E_ASN1_BADTAG = static_cast<std::int32_t>(0x8009310B);
inline constexpr std::int32_t CRYPT_E_INVALID_NUMERIC_STRING = static_cast<std::int32_t>(0x80092021);
inline constexpr std::int32_t CRYPT_E_INVALID_PRINTABLE_STRING = static_cast<std::int32_t>(0x80092022);
inline constexpr std::int32_t CRYPT_E_INVALID_IA5_STRING = static_cast<std::int32_t>(0x80092023);
inline constexpr std::int32_t CRYPT_E_BAD_ENCODE = static_cast<std::int32_t>(0x80092002);
inline constexpr std::int32_t CRYPT_E_ASN1_ERROR = static_cast<std::int32_t>(0x80093100);
inline constexpr std::int32_t CRYPT_E_OID_FORMAT = static_cast<std::int32_t>(0x80091003);
inline constexpr std::int32_t CRYPT_E_UNKNOWN_ALGO = static_cast<std::int32_t>(0x80091002);
