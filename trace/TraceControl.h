#pragma once
// The provider's control block and the list that points at it. The list
// pointer points at its own sentinel while the provider is not registered,
// so one comparison tells whether anything may be traced at all.
#include <cstdint>

#include "platform/EventTrace.h"

struct TraceControlBlock {
  TraceControlBlock* pNext;
  const plat::Guid* pControlGuid;
  plat::TRACEHANDLE hRegistration;
  plat::TRACEHANDLE hLogger;
  std::uint8_t byEnableLevel;
  std::uint32_t dwEnableFlags;
};

extern TraceControlBlock* g_pTraceControlList;
// The sentinel: compared by address at every trace point, so it is an object
// and not a function call.
extern TraceControlBlock g_traceControlListEnd;

// The control callback handed to the platform at registration.
plat::DWORD TraceControlCallback(plat::DWORD dwRequestCode, void* pContext, plat::DWORD* pReserved, void* pBuffer);
