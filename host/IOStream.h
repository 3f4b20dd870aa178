#pragma once
// Native-messaging frames on the standard descriptors: a 4-byte
// little-endian length, then that many bytes of UTF-8 JSON.
#include <cstdint>

#include "core/Buffers.h"

inline constexpr std::uint32_t kMaxResponseLength = 0x100000;
inline constexpr std::uint32_t kNoLength = 0xFFFFFFFF;

// Puts standard input, then standard output, into nMode; 0 or -1.
int SetTranslationMode(int nMode);

// Reads one frame. 0 with a NUL-terminated body (or with no message for an
// empty frame or the end of input), -1 when the body cannot be allocated,
// the C runtime's errno when a body read fails, ERROR_HANDLE_EOF when the
// input ends inside a body. Either output may be omitted.
int ReadFromNativeMessaging(int nInputFd, CBuffer* ppszInputMsg, std::uint32_t* pnMsgLength);

// Writes pszOutputMsg as one frame; 0 when all of it was written, else -1.
int WriteToNativeMessaging(const char* pszOutputMsg, int nOutputFd);
