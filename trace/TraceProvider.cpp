// The provider's life: registration, the global-logger probe at start, the
// control callback and the stop.
#include <cstdio>

#include "platform/ErrorCodes.h"
#include "platform/Registry.h"
#include "trace/Trace.h"
#include "trace/TraceEmit.h"
#include "trace/TraceIds.h"

namespace {

// The one control block of the process. The platform gets its address as the callback context, so
// TraceControlCallback writes enable state here while TraceWanted reads the flags through
// g_pTraceControlList.
TraceControlBlock g_controlBlock;

constexpr char16_t kGlobalLoggerKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Wmi\\GlobalLogger";

// Writes the GUID as 36 lowercase characters without braces, cut to fit cch, which must be at
// least 1 because the terminator is always written. Widening by cast works since the text is pure
// ASCII.
void GuidToText(const plat::Guid& g, char16_t* out, std::size_t cch) {
  char narrow[40];
  std::snprintf(narrow, sizeof narrow, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  std::size_t i = 0;
  for (; narrow[i] != 0 && i + 1 < cch; ++i) out[i] = static_cast<char16_t>(narrow[i]);
  out[i] = 0;
}

// A global logger started by the system at boot enables us without a callback.
void ProbeGlobalLogger(TraceControlBlock& block) {
  plat::RegKey hLogger;
  if (plat::RegOpenKeyExW(plat::HKeyLocalMachine(), kGlobalLoggerKey, 0, plat::KEY_READ_, hLogger.put()) !=
      ERROR_SUCCESS) {
    return;
  }
  plat::DWORD dwStart = 0;
  if (!plat::RegReadDword(hLogger.get(), u"Start", &dwStart) || dwStart == 0) return;

  char16_t szGuid[40];
  GuidToText(*block.pControlGuid, szGuid, 40);
  plat::RegKey hProvider;
  // Stays 0 when the provider has no subkey; the logger handle may then still be set, but no flag
  // test passes.
  plat::DWORD dwFlags = 0;
  plat::DWORD dwLevel = 0;
  if (plat::RegOpenKeyExW(hLogger.get(), szGuid, 0, plat::KEY_READ_, hProvider.put()) == ERROR_SUCCESS) {
    plat::RegReadDword(hProvider.get(), u"Flags", &dwFlags);
    plat::RegReadDword(hProvider.get(), u"Level", &dwLevel);
  }
  // Only a Start value of exactly 1 goes on to attach to the logger.
  if (dwStart != 1) return;
  plat::TRACEHANDLE hLoggerHandle = 0;
  plat::DWORD rc = plat::QueryTraceLogger(u"GlobalLogger", &hLoggerHandle);
  // ERROR_MORE_DATA is accepted too, provided the query filled in a handle.
  if ((rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) && hLoggerHandle != 0) {
    block.hLogger = hLoggerHandle;
    // Clears the top bit, so 0xFFFFFFFF becomes 0x7FFFFFFF.
    block.dwEnableFlags = dwFlags & 0x7FFFFFFFu;
    block.byEnableLevel = static_cast<std::uint8_t>(dwLevel & 0xFF);
  }
}

}  // namespace

// The sentinel the list points at while nothing is registered.
TraceControlBlock g_traceControlListEnd;
TraceControlBlock* g_pTraceControlList = &g_traceControlListEnd;

plat::DWORD TraceControlCallback(plat::DWORD dwRequestCode, void* pContext, plat::DWORD* /*pReserved*/, void* pBuffer) {
  auto* block = static_cast<TraceControlBlock*>(pContext);
  switch (dwRequestCode) {
    case plat::TRACE_ENABLE_REQUEST:
      // The handle comes first because the level and flags are queried through it.
      block->hLogger = plat::GetTraceLoggerHandle(pBuffer);
      block->byEnableLevel = plat::GetTraceEnableLevel(block->hLogger);
      block->dwEnableFlags = plat::GetTraceEnableFlags(block->hLogger);
      return ERROR_SUCCESS;
    case plat::TRACE_DISABLE_REQUEST:
      block->hLogger = 0;
      block->byEnableLevel = 0;
      block->dwEnableFlags = 0;
      return ERROR_SUCCESS;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

void TraceProviderStart() {
  plat::BindTraceMessageEntryPoints();
  // Must come before registration, which can run the callback at once; resetting the block later
  // would wipe the logger it stored.
  g_controlBlock = TraceControlBlock{nullptr, &kTraceControlGuid, 0, 0, 0, 0};
  g_pTraceControlList = &g_controlBlock;
  plat::RegisterTraceGuidsW(&TraceControlCallback, &g_controlBlock, &kTraceControlGuid, &kTraceControlGuid,
                            &g_controlBlock.hRegistration);
  // A nonzero handle means the callback already enabled tracing during registration, and the probe
  // must not overwrite that.
  if (g_controlBlock.hLogger == 0) ProbeGlobalLogger(g_controlBlock);
  TraceProviderStartEvent();
}

void TraceProviderStop() {
  for (TraceControlBlock* b = g_pTraceControlList; b != nullptr && b != &g_traceControlListEnd; b = b->pNext) {
    if (b->hRegistration != 0) {
      plat::UnregisterTraceGuids(b->hRegistration);
      b->hRegistration = 0;
    }
  }
  // The flags in the block are left as they were; moving the list back to the sentinel is what
  // makes TraceWanted false. It also makes a second stop do nothing.
  g_pTraceControlList = &g_traceControlListEnd;
}
