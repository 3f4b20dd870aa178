#pragma once
// Readable description of a result code: the string-table text of our own
// codes, the system's text of every other one, then "\n(0x%08x)".
#include <string>

#include "core/ResultCodes.h"
#include "platform/Types.h"

inline constexpr std::size_t kErrorDescChars = 512;

// Never fails: a code without a text still yields its suffix line.
std::u16string DescribeResult(plat::HMODULE hInstance, ZUVO_RESULT nResult);
