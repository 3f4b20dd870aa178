/*
 * Builds the trace events and sends them through TraceEmit to the platform's logger when their
 * flag bit is enabled. Arguments hold pointers and sizes, not copies, so the text and integers
 * behind them must live until the emitting call returns. The step functions format a line and
 * return whether the step failed, whether or not it is traced; the macros in the header use that
 * result as a condition, so program flow does not depend on tracing.
 */
#include "trace/Trace.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/LastError.h"
#include "platform/Text.h"
#include "trace/TraceEmit.h"
#include "trace/TraceIds.h"

namespace {

// Longer lines are cut to 511 characters plus the terminator.
constexpr std::size_t kNarrowLineSize = 512;
constexpr std::size_t kWideLineSize = 512;

// The source unit's file name without its folders, as the lines show it.
const char* UnitName(const std::source_location& where) {
  const char* pszName = where.file_name();
  // Moves the start past each separator, so "src/a/Foo.cpp" ends as "Foo.cpp". Both slash kinds
  // count, and the result points into the original string.
  for (const char* p = pszName; *p != 0; ++p) {
    if (*p == '/' || *p == '\\') pszName = p + 1;
  }
  return pszName;
}

}  // namespace

plat::TraceArg NarrowArg(const char* psz) {
  if (psz == nullptr) psz = "NULL";
  // The size includes the terminator: "abc" is sent as 4 bytes.
  return {psz, std::strlen(psz) + 1, plat::TraceArgKind::Narrow};
}

plat::TraceArg WideArg(const char16_t* psz) {
  // Null and empty stay distinguishable in the trace, as "NULL" and "<NULL>". NarrowArg sends an
  // empty string as it is.
  if (psz == nullptr) psz = u"NULL";
  else if (*psz == 0) psz = u"<NULL>";
  return {psz, (plat::WcsLen(psz) + 1) * sizeof(char16_t), plat::TraceArgKind::Wide};
}

// Keeps the address of the integer, so the variable must outlive the event.
plat::TraceArg IntArg(const std::int32_t* pn) { return {pn, sizeof *pn, plat::TraceArgKind::Int32}; }

void TraceEmit(std::uint32_t dwFlag, const plat::Guid& guid, plat::WORD usNumber, const plat::TraceArg* pArgs,
               std::size_t cArgs) {
  if (!TraceWanted(dwFlag)) return;
  // Tracing often sits between a failed call and the reading of its error; without saving and
  // restoring, TraceMessage could replace that error.
  plat::DWORD saved = plat::GetLastError();
  plat::TraceMessage(g_pTraceControlList->hLogger, plat::TRACE_MESSAGE_FLAGS_DEFAULT, &guid, usNumber, pArgs, cArgs);
  plat::SetLastError(saved);
}

void TraceProviderStartEvent() {
  TraceEmitWith(TRACE_FLAG_INFO, kTraceLineGuid, kMsgProviderStart,
                [] { return std::array{NarrowArg("provider started")}; });
}

TraceHelper::TraceHelper(const char16_t* pszFuncName, const char* pszNarrowName)
    : m_pszFuncName(pszFuncName), m_pszNarrowName(pszNarrowName) {
  TraceEmitWith(TRACE_FLAG_FUNCTION, kTraceScopeGuid, kMsgScopeEntry,
                [this] { return std::array{WideArg(m_pszFuncName)}; });
}

// Being a destructor, this also reports the exit on early returns and when an exception unwinds
// the scope.
TraceHelper::~TraceHelper() {
  TraceEmitWith(TRACE_FLAG_FUNCTION, kTraceScopeGuid, kMsgScopeExit,
                [this] { return std::array{WideArg(m_pszFuncName)}; });
}

void TraceStepResult(std::int32_t hResult, const char16_t* pszText) {
  // Zero and positive codes count as information, so only negative ones need the failed-result
  // bit.
  TraceEmitWith(hResult < 0 ? TRACE_FLAG_FAILED_RESULT : TRACE_FLAG_INFO, kTraceLineGuid, kMsgResult,
                [&] { return std::array{WideArg(pszText), IntArg(&hResult)}; });
}

bool TraceNarrowPassed(const char* pszFunc, const char* pszStep, std::source_location where) {
  // Tested before formatting, to spare the work when nobody listens. The result is false either
  // way.
  if (!TraceWanted(TRACE_FLAG_INFO)) return false;
  char szLine[kNarrowLineSize] = {};
  std::snprintf(szLine, sizeof szLine, "[%s(%d)]:(%s -- %s)\t\t--OK\n", UnitName(where),
                static_cast<int>(where.line()), pszFunc, pszStep);
  plat::TraceArg arg = NarrowArg(szLine);
  TraceEmit(TRACE_FLAG_INFO, kTraceLineGuid, kMsgNarrowLine, &arg, 1);
  return false;
}

bool TraceNarrowFailed(const char* pszFunc, const char* pszStep, std::int32_t nCode, const char* pszReason,
                       std::source_location where) {
  // Returns true even when nothing is traced, because TRACE_FAILS and TRACE_STEP take it as the
  // sign that the step failed.
  if (!TraceWanted(TRACE_FLAG_ERROR)) return true;
  char szLine[kNarrowLineSize] = {};
  // The unsigned cast shows a negative code as its bit pattern: -1 appears as 0xffffffff.
  std::snprintf(szLine, sizeof szLine, "[%s(%d):](%s -- %s)\t\t--Failed:(0x%08x) [Reason:%s]\n", UnitName(where),
                static_cast<int>(where.line()), pszFunc, pszStep, static_cast<std::uint32_t>(nCode), pszReason);
  plat::TraceArg arg = NarrowArg(szLine);
  TraceEmit(TRACE_FLAG_ERROR, kTraceLineGuid, kMsgNarrowLine, &arg, 1);
  return true;
}

bool TraceWidePassed(const char16_t* pszFunc, const char16_t* pszStep) {
  if (!TraceWanted(TRACE_FLAG_INFO)) return false;
  char16_t szLine[kWideLineSize] = {};
  plat::FormatW(szLine, kWideLineSize, u"%ws - %ws", pszFunc, pszStep);
  // Code 0 goes out under TRACE_FLAG_INFO, the same bit tested above.
  TraceStepResult(0, szLine);
  return false;
}

bool TraceWideFailed(const char16_t* pszFunc, const char16_t* pszStep, std::int32_t nCode, const char16_t* pszReason,
                     std::source_location where) {
  // Chooses the bit just as TraceStepResult does, so this early test and the later sending agree.
  // A failed step with a code of 0 or more therefore goes out as information.
  if (!TraceWanted(nCode < 0 ? TRACE_FLAG_FAILED_RESULT : TRACE_FLAG_INFO)) return true;
  // Source file names are ASCII: each byte is one UTF-16 unit.
  char16_t szUnit[kWideLineSize] = {};
  const char* pszUnit = UnitName(where);
  // Stops one unit early so the zeroed buffer stays terminated; the cast keeps a byte above 0x7F
  // from being sign-extended.
  for (std::size_t i = 0; i + 1 < kWideLineSize && pszUnit[i] != 0; ++i) szUnit[i] = static_cast<unsigned char>(pszUnit[i]);
  char16_t szLine[kWideLineSize] = {};
  plat::FormatW(szLine, kWideLineSize, u"[%ws(%d):] %ws - %ws [Reason:%ws]", szUnit, static_cast<int>(where.line()),
                pszFunc, pszStep, pszReason);
  // The code travels as an argument of its own, which is why the wide text, unlike the narrow
  // line, does not contain it.
  TraceStepResult(nCode, szLine);
  return true;
}

std::int32_t TraceWideFailure(const char16_t* pszFunc, const char16_t* pszStep, std::int32_t nCode,
                              const char16_t* pszReason, std::source_location where) {
  // The result is dropped: the caller gets nCode back whether or not the line was sent.
  TraceWideFailed(pszFunc, pszStep, nCode, pszReason, where);
  return nCode;
}

void TraceValueA(const char* pszLabel, const char* pszValue) {
  TraceEmitWith(TRACE_FLAG_INFO, kTraceValueGuid, kMsgValueNarrow,
                [&] { return std::array{NarrowArg(pszLabel), NarrowArg(pszValue)}; });
}

void TraceValueW(const char* pszLabel, const char16_t* pszValue) {
  TraceEmitWith(TRACE_FLAG_INFO, kTraceValueGuid, kMsgValueWide,
                [&] { return std::array{NarrowArg(pszLabel), WideArg(pszValue)}; });
}

void TraceValueInts(const char* pszLabel, std::initializer_list<std::int32_t> values) {
  if (!TraceWanted(TRACE_FLAG_INFO)) return;
  std::vector<plat::TraceArg> args;
  // Room for the label and each value: {3, 7} makes three arguments.
  args.reserve(values.size() + 1);
  args.push_back(NarrowArg(pszLabel));
  // The loop variable must be a reference: IntArg keeps its address, and a copy would be gone
  // before TraceEmit reads it.
  for (const std::int32_t& v : values) args.push_back(IntArg(&v));
  TraceEmit(TRACE_FLAG_INFO, kTraceValueGuid, kMsgValueInts, args.data(), args.size());
}

void TraceErrorA(const char* pszLabel, const char* pszValue) {
  TraceEmitWith(TRACE_FLAG_ERROR, kTraceValueGuid, kMsgErrorNarrow,
                [&] { return std::array{NarrowArg(pszLabel), NarrowArg(pszValue)}; });
}

void TraceErrorInt(const char* pszLabel, std::int32_t nValue) {
  // The address of the parameter is good here because the event is sent before this function
  // returns.
  TraceEmitWith(TRACE_FLAG_ERROR, kTraceValueGuid, kMsgErrorInt,
                [&] { return std::array{NarrowArg(pszLabel), IntArg(&nValue)}; });
}
