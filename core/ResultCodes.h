#pragma once
// The program's result codes: 0 is success, negative codes are failures,
// positive codes are raw Win32 numbers or positive forms of our own codes.
// Our own codes are 0xA0070000 plus a number that also names their text in
// the string table.
#include <cstdint>

#include "platform/ErrorCodes.h"

using ZUVO_RESULT = std::int32_t;

constexpr ZUVO_RESULT ZuvoCode(std::uint32_t low16) { return static_cast<ZUVO_RESULT>(0xA0070000u | low16); }

inline constexpr ZUVO_RESULT ZUVO_OK = 0;
inline constexpr ZUVO_RESULT ZUVO_E_NO_AVAILABLE_CERT = ZuvoCode(0x1001);
inline constexpr ZUVO_RESULT ZUVO_E_USER_CANCELED = ZuvoCode(0x1002);
inline constexpr ZUVO_RESULT ZUVO_E_QUERY_TYPE_NOT_SUPPORTED = ZuvoCode(0x1003);
inline constexpr ZUVO_RESULT ZUVO_E_BASE64_ENCODE = ZuvoCode(0x1004);
inline constexpr ZUVO_RESULT ZUVO_E_BASE64_DECODE = ZuvoCode(0x1005);
inline constexpr ZUVO_RESULT ZUVO_E_MALICIOUS_PATH = ZuvoCode(0x1006);
inline constexpr ZUVO_RESULT ZUVO_E_EMPTY_FILE = ZuvoCode(0x1007);
inline constexpr ZUVO_RESULT ZUVO_E_NO_KEY_USAGE = ZuvoCode(0x1020);
inline constexpr ZUVO_RESULT ZUVO_E_NO_SUBJECT_KEY_ID = ZuvoCode(0x1021);
inline constexpr ZUVO_RESULT ZUVO_E_CHAIN_TIME_INVALID = ZuvoCode(0x1031);
inline constexpr ZUVO_RESULT ZUVO_E_CERT_IN_OFFLINE_CRL = ZuvoCode(0x1032);
inline constexpr ZUVO_RESULT ZUVO_E_CHAIN_INCOMPLETE = ZuvoCode(0x1033);
inline constexpr ZUVO_RESULT ZUVO_E_CHAIN_SIGNATURE_INVALID = ZuvoCode(0x1034);
inline constexpr ZUVO_RESULT ZUVO_E_CERT_NOT_FOUND = ZuvoCode(0x1035);
inline constexpr ZUVO_RESULT ZUVO_E_ASN1_DECODE = ZuvoCode(0x1041);
inline constexpr ZUVO_RESULT ZUVO_E_PKCS7_DECODE = ZuvoCode(0x1042);
inline constexpr ZUVO_RESULT ZUVO_E_INVALID_PRIVATE_KEY_INFO = ZuvoCode(0x1400);
inline constexpr ZUVO_RESULT ZUVO_E_INVALID_PRIVATE_KEY = ZuvoCode(0x1401);
inline constexpr ZUVO_RESULT ZUVO_E_XML_PARSE = ZuvoCode(0x1402);
inline constexpr ZUVO_RESULT ZUVO_E_IMPORT_ENCRYPT_CERT = ZuvoCode(0x1403);
inline constexpr ZUVO_RESULT ZUVO_E_INVALID_KEY_DEVICE_TYPE = ZuvoCode(0x1404);
inline constexpr ZUVO_RESULT ZUVO_E_INVALID_KEY_ENCRYPT_TYPE = ZuvoCode(0x1405);
inline constexpr ZUVO_RESULT ZUVO_E_INVALID_SESSION_KEY_TYPE = ZuvoCode(0x1406);
inline constexpr ZUVO_RESULT ZUVO_E_CERT_NOT_READY = ZuvoCode(0x2001);
inline constexpr ZUVO_RESULT ZUVO_E_LANGUAGE_NOT_SUPPORTED = ZuvoCode(0x2002);
inline constexpr ZUVO_RESULT ZUVO_E_CERT_NOT_UNIQUE = ZuvoCode(0x2003);
inline constexpr ZUVO_RESULT ZUVO_E_INVALID_HASH_ALG = ZuvoCode(0x2020);
inline constexpr ZUVO_RESULT ZUVO_E_INVALID_CERT_USAGE = ZuvoCode(0x2021);
inline constexpr ZUVO_RESULT ZUVO_E_INVALID_SIGN_TYPE = ZuvoCode(0x2022);
inline constexpr ZUVO_RESULT ZUVO_E_INVALID_ENVELOPE_TYPE = ZuvoCode(0x2023);
inline constexpr ZUVO_RESULT ZUVO_E_KEY_LENGTH_NOT_SUPPORTED = ZuvoCode(0x2400);
inline constexpr ZUVO_RESULT ZUVO_E_INVALID_KEY_ALG = ZuvoCode(0x2401);
inline constexpr ZUVO_RESULT ZUVO_E_JSON_CREATE = ZuvoCode(0x3202);
inline constexpr ZUVO_RESULT ZUVO_E_JSON_ITEM_TYPE = ZuvoCode(0x3204);

// Positive codes become failure codes: with the customer bit our own code,
// otherwise the HRESULT of a Win32 error. 0 and negative codes pass unchanged
// (a last error that already is an HRESULT, such as 0x80090016, is negative).
constexpr ZUVO_RESULT ResultToHResult(std::int32_t nCode) {
  if (nCode <= 0) return nCode;
  auto u = static_cast<std::uint32_t>(nCode);
  if ((u & 0x20000000u) != 0) return static_cast<ZUVO_RESULT>(0xA0070000u | (u & 0xFFFFu));
  return static_cast<ZUVO_RESULT>(0x80070000u | (u & 0xFFFFu));
}

// The failure code of the thread's last error, read after a failed call;
// E_FAIL when the call left no last error.
ZUVO_RESULT LastErrorToHResult();
