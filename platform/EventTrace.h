#pragma once
// The event-trace provider interface: registration with a control callback,
// the enable state a trace logger hands over, logger queries and events.
// On Windows these are Event Tracing for Windows; elsewhere a sink of our own
// that writes each event as one text line to the file the controller named.
#include <cstddef>

#include "platform/Types.h"

namespace plat {

struct Guid {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};

using TRACEHANDLE = std::uint64_t;

inline constexpr DWORD TRACE_ENABLE_REQUEST = 4;
inline constexpr DWORD TRACE_DISABLE_REQUEST = 5;

// The provider's control callback: request code, context, reserved, buffer.
using TraceControlCallback = DWORD (*)(DWORD dwRequestCode, void* pContext, DWORD* pReserved, void* pBuffer);

DWORD RegisterTraceGuidsW(TraceControlCallback pfnCallback, void* pContext, const Guid* pControlGuid,
                          const Guid* pTraceGuid, TRACEHANDLE* phRegistration);
DWORD UnregisterTraceGuids(TRACEHANDLE hRegistration);
TRACEHANDLE GetTraceLoggerHandle(void* pBuffer);
BYTE GetTraceEnableLevel(TRACEHANDLE hLogger);
DWORD GetTraceEnableFlags(TRACEHANDLE hLogger);

// ControlTraceW with the query request for the named logger, using a
// properties block that marks a traced GUID; 0 or ERROR_MORE_DATA count as
// success. The logger's handle is stored through phLogger.
DWORD QueryTraceLogger(const char16_t* pszLoggerName, TRACEHANDLE* phLogger);

// One typed argument of an event. The kind tells a text sink how to show the
// bytes; the platform's provider sends the bytes alone.
enum class TraceArgKind { Narrow, Wide, Int32 };
struct TraceArg {
  const void* pData;
  std::size_t cbData;
  TraceArgKind kind;
};
inline constexpr DWORD TRACE_MESSAGE_FLAGS_DEFAULT = 0x2B;  // sequence, GUID, time stamp, system information

// Binds the trace-message entry points of the system once, at start; falls
// back to a replacement built on the plain event call where they are missing.
void BindTraceMessageEntryPoints();

// Sends one event of message group pMessageGuid, number usNumber.
DWORD TraceMessage(TRACEHANDLE hLogger, DWORD dwMessageFlags, const Guid* pMessageGuid, WORD usNumber,
                   const TraceArg* pArgs, std::size_t cArgs);

}  // namespace plat
