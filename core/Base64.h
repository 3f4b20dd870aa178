#pragma once
// Base64 (RFC 4648 alphabet, "=" padding). The encoder writes lines of 76
// characters; requests are re-flowed into lines of 64. The decoder is
// lenient: it skips every character outside the alphabet and checks neither
// padding nor length.
#include <memory>

#include "core/ResultCodes.h"
#include "platform/Types.h"

// Text NUL-terminated; dwBase64Len counts the characters written.
ZUVO_RESULT Base64EncodeEx(plat::DWORD cbData, const plat::BYTE* pbData, std::unique_ptr<char[]>& pszBase64,
                           plat::DWORD& dwBase64Len);

// nBase64Len characters of pszBase64; fails with E_FAIL when nBase64Len <= 0.
// A NUL where a group of four would start ends the text.
ZUVO_RESULT Base64DecodeEx(int nBase64Len, const char* pszBase64, std::unique_ptr<plat::BYTE[]>& pbData,
                           plat::DWORD& cbData);

// Drops every CR and LF, then breaks the text with CR LF after every 64
// characters; no break before the first or after the last character.
ZUVO_RESULT TransformBase64EncodedDatatoHoldCRLFPer64Chars(const char* pszBase64, plat::DWORD dwBase64Len,
                                                           std::unique_ptr<char[]>& pszOutput, plat::DWORD& dwOutputLen);
