// Event Tracing for Windows: the provider registration, the enable state,
// the global-logger query and the trace-message entry points.
#include <windows.h>
#include <evntrace.h>

#include <cstdarg>
#include <cstring>
#include <vector>

#include "platform/EventTrace.h"
#include "platform/core/windows/WideCast.h"

namespace plat {
namespace {

static_assert(sizeof(Guid) == sizeof(::GUID), "GUID layout");
const ::GUID* G(const Guid* g) { return reinterpret_cast<const ::GUID*>(g); }

using TraceMessageVaFn = ULONG(WINAPI*)(TRACEHANDLE, ULONG, LPCGUID, USHORT, va_list);
TraceMessageVaFn g_pfnTraceMessageVa = nullptr;

// The program has one provider: its callback is forwarded from here.
TraceControlCallback g_pfnCallback = nullptr;

ULONG WINAPI NativeControlCallback(WMIDPREQUESTCODE RequestCode, PVOID Context, ULONG* /*Reserved*/, PVOID Buffer) {
  return g_pfnCallback != nullptr ? g_pfnCallback(static_cast<DWORD>(RequestCode), Context, nullptr, Buffer)
                                  : ERROR_INVALID_PARAMETER;
}

// Where advapi32 lacks TraceMessage: one event through TraceEvent, the
// arguments as MOF fields (up to 7 inline, more copied into one block).
constexpr std::size_t kMaxEventData = 8192;
constexpr std::size_t kInlineFields = 7;

ULONG ReplacementTraceMessage(TRACEHANDLE hLogger, const Guid* pMessageGuid, WORD usNumber, const TraceArg* pArgs,
                              std::size_t cArgs) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < cArgs; ++i) total += pArgs[i].cbData;
  if (total > kMaxEventData) return ERROR_BUFFER_OVERFLOW;
  struct {
    EVENT_TRACE_HEADER header;
    MOF_FIELD fields[kInlineFields];
  } event{};
  std::vector<unsigned char> block;
  std::size_t nFields = 0;
  if (cArgs <= kInlineFields) {
    for (; nFields < cArgs; ++nFields) {
      event.fields[nFields].DataPtr = reinterpret_cast<ULONG64>(pArgs[nFields].pData);
      event.fields[nFields].Length = static_cast<ULONG>(pArgs[nFields].cbData);
    }
  } else {
    block.reserve(total);
    for (std::size_t i = 0; i < cArgs; ++i) {
      const auto* p = static_cast<const unsigned char*>(pArgs[i].pData);
      block.insert(block.end(), p, p + pArgs[i].cbData);
    }
    event.fields[0].DataPtr = reinterpret_cast<ULONG64>(block.data());
    event.fields[0].Length = static_cast<ULONG>(block.size());
    nFields = 1;
  }
  event.header.Size = static_cast<USHORT>(sizeof(EVENT_TRACE_HEADER) + nFields * sizeof(MOF_FIELD));
  event.header.Flags = WNODE_FLAG_TRACED_GUID | WNODE_FLAG_USE_MOF_PTR;
  event.header.Guid = *G(pMessageGuid);
  event.header.Class.Version = usNumber;
  return ::TraceEvent(hLogger, &event.header);
}

}  // namespace

DWORD RegisterTraceGuidsW(TraceControlCallback pfnCallback, void* pContext, const Guid* pControlGuid,
                          const Guid* pTraceGuid, TRACEHANDLE* phRegistration) {
  g_pfnCallback = pfnCallback;
  TRACE_GUID_REGISTRATION registration{G(pTraceGuid), nullptr};
  ::TRACEHANDLE handle = 0;
  ULONG rc = ::RegisterTraceGuidsW(&NativeControlCallback, pContext, G(pControlGuid), 1, &registration, nullptr,
                                   nullptr, &handle);
  *phRegistration = handle;
  return rc;
}

DWORD UnregisterTraceGuids(TRACEHANDLE hRegistration) { return ::UnregisterTraceGuids(hRegistration); }
TRACEHANDLE GetTraceLoggerHandle(void* pBuffer) { return ::GetTraceLoggerHandle(pBuffer); }
BYTE GetTraceEnableLevel(TRACEHANDLE hLogger) { return ::GetTraceEnableLevel(hLogger); }
DWORD GetTraceEnableFlags(TRACEHANDLE hLogger) { return ::GetTraceEnableFlags(hLogger); }

DWORD QueryTraceLogger(const char16_t* pszLoggerName, TRACEHANDLE* phLogger) {
  // The bare properties block: no room for names, so "more data" is success too.
  static_assert(sizeof(EVENT_TRACE_PROPERTIES) == 120, "properties block size");
  EVENT_TRACE_PROPERTIES properties{};
  properties.Wnode.BufferSize = sizeof properties;
  properties.Wnode.Flags = WNODE_FLAG_TRACED_GUID;
  ULONG rc = ::ControlTraceW(0, win::W(pszLoggerName), &properties, EVENT_TRACE_CONTROL_QUERY);
  if (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) *phLogger = properties.Wnode.HistoricalContext;
  return rc;
}

void BindTraceMessageEntryPoints() {
  ::HMODULE hAdvapi = ::LoadLibraryW(L"advapi32");
  if (hAdvapi == nullptr) return;
  if (::GetProcAddress(hAdvapi, "TraceMessage") != nullptr) {
    g_pfnTraceMessageVa = reinterpret_cast<TraceMessageVaFn>(
        reinterpret_cast<void*>(::GetProcAddress(hAdvapi, "TraceMessageVa")));
  }
  // advapi32 stays loaded by the process; the extra reference is released.
  ::FreeLibrary(hAdvapi);
}

DWORD TraceMessage(TRACEHANDLE hLogger, DWORD dwMessageFlags, const Guid* pMessageGuid, WORD usNumber,
                   const TraceArg* pArgs, std::size_t cArgs) {
  if (g_pfnTraceMessageVa == nullptr) return ReplacementTraceMessage(hLogger, pMessageGuid, usNumber, pArgs, cArgs);
  // On x64 a va_list is a pointer to consecutive 8-byte slots: the
  // (pointer, size) pairs of the arguments, closed by a null pointer.
  std::vector<ULONG_PTR> slots;
  slots.reserve(cArgs * 2 + 1);
  for (std::size_t i = 0; i < cArgs; ++i) {
    slots.push_back(reinterpret_cast<ULONG_PTR>(pArgs[i].pData));
    slots.push_back(static_cast<ULONG_PTR>(pArgs[i].cbData));
  }
  slots.push_back(0);
  return g_pfnTraceMessageVa(hLogger, dwMessageFlags, G(pMessageGuid), usNumber,
                             reinterpret_cast<va_list>(slots.data()));
}

}  // namespace plat
