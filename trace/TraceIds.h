#pragma once
// The provider's identity and its message groups. These values are fixed:
// trace consumers format events by group GUID and message number.
#include "platform/EventTrace.h"

// {6f1c3a52-8d0e-4b7a-9c35-2e8b41d7a960}
inline constexpr plat::Guid kTraceControlGuid = {0x6f1c3a52, 0x8d0e, 0x4b7a, {0x9c, 0x35, 0x2e, 0x8b, 0x41, 0xd7, 0xa9, 0x60}};
// Scope events: 1 entry (wide name), 2 exit (wide name).
inline constexpr plat::Guid kTraceScopeGuid = {0x6f1c3a52, 0x8d0e, 0x4b7a, {0x9c, 0x35, 0x2e, 0x8b, 0x41, 0xd7, 0xa9, 0x61}};
// Line events: 1 narrow step line, 2 result logger (wide text, code), 3 provider start.
inline constexpr plat::Guid kTraceLineGuid = {0x6f1c3a52, 0x8d0e, 0x4b7a, {0x9c, 0x35, 0x2e, 0x8b, 0x41, 0xd7, 0xa9, 0x62}};
// Value events: 1 narrow (label, text), 2 wide (label, text), 3 integers (label, values...),
// 4 error text (label, text), 5 error integer (label, value).
inline constexpr plat::Guid kTraceValueGuid = {0x6f1c3a52, 0x8d0e, 0x4b7a, {0x9c, 0x35, 0x2e, 0x8b, 0x41, 0xd7, 0xa9, 0x63}};

enum TraceMessageNumber : plat::WORD {
  kMsgScopeEntry = 1,
  kMsgScopeExit = 2,
  kMsgNarrowLine = 1,
  kMsgResult = 2,
  kMsgProviderStart = 3,
  kMsgValueNarrow = 1,
  kMsgValueWide = 2,
  kMsgValueInts = 3,
  kMsgErrorNarrow = 4,
  kMsgErrorInt = 5,
};
