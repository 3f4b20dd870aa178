#pragma once
// The module's debug log, as p11-kit's own modules keep one: with
// VARNEL_PKCS11_DEBUG naming a file, each call's entry and its exit with the
// code it returns are appended to it. Nothing else of a call is written:
// never a PIN, an attribute's value or any other argument.
#include "pkcs11/Pkcs11.h"

namespace p11 {

// "-> name" before the call.
void LogEntry(const char* pszName) noexcept;
// "<- name 0x%08lX" after it.
void LogExit(const char* pszName, CK_RV rv) noexcept;

}  // namespace p11
