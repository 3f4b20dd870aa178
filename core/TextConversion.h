#pragma once
// Text between UTF-16 (inside the program) and UTF-8 (the wire and JSON).
// The converted text carries a NUL that the reported length does not count.
#include <memory>

#include "core/ResultCodes.h"
#include "platform/Types.h"

ZUVO_RESULT UTF16ToUTF8(const char16_t* lpwszUTF16, std::unique_ptr<char[]>& pszUTF8, plat::DWORD& dwUTF8Len);
ZUVO_RESULT UTF8ToUTF16(const char* lpszUTF8, std::unique_ptr<char16_t[]>& pwszUTF16, plat::DWORD& dwUTF16Len);
