#pragma once
// Function tracing: scope events, step lines, the result logger and value
// events, all sent to the program's event-trace provider and only when a
// trace logger has enabled the matching flag bit.
//
// In a traced function:
//   TRACE_FUNCTION("ReadFromNativeMessaging");
//   TRACE_OK("Check Parameters(nMode)");                       narrow passed line
//   TRACE_FAILED("New memory", -1, "!pszInputMsg");             narrow failed line
//   WTRACE_OK("UTF8ToUTF16(CSPName)");                          wide passed line
//   WTRACE_FAILED("UTF8ToUTF16(CSPName)", hr, "FAILED(hResult)"); wide failed line
// and a step that ends the function when it fails, in one line:
//   if (WTRACE_FAILS(hr < 0, "ParseX", hr, "FAILED(hResult)")) return hr;
//   if (WTRACE_STEP(hr < 0, "ParseX", hr, "FAILED(hResult)")) return hr;
// (WTRACE_STEP also traces the passed line; TRACE_FAILS and TRACE_STEP are
// the narrow forms). As in an if block, the condition is tested first and
// the code read only when it holds. A failure whose code is found only then
// is returned as it is traced:
//   if (!plat::CryptGetUserKey(...)) return WTRACE_FAILURE("CryptGetUserKey", LastErrorToHResult(), "1");
#include <cstdint>
#include <initializer_list>
#include <source_location>

#include "trace/TraceControl.h"

inline constexpr std::uint32_t TRACE_FLAG_ERROR = 0x1;
inline constexpr std::uint32_t TRACE_FLAG_FAILED_RESULT = 0x2;
inline constexpr std::uint32_t TRACE_FLAG_INFO = 0x4;
inline constexpr std::uint32_t TRACE_FLAG_FUNCTION = 0x8;

// Provider start and stop, once per process (start before anything else is
// traced, stop after everything else).
void TraceProviderStart();
void TraceProviderStop();

// True when an event gated by the flag would be delivered.
inline bool TraceWanted(std::uint32_t dwFlag) {
  return g_pTraceControlList != &g_traceControlListEnd && (g_pTraceControlList->dwEnableFlags & dwFlag) != 0;
}

// Entry and exit events of a named function; keeps the thread's last error.
class TraceHelper {
 public:
  TraceHelper(const char16_t* pszFuncName, const char* pszNarrowName);
  TraceHelper(const TraceHelper&) = delete;
  TraceHelper& operator=(const TraceHelper&) = delete;
  virtual ~TraceHelper();
  const char16_t* Name() const { return m_pszFuncName; }
  const char* NarrowName() const { return m_pszNarrowName; }

 private:
  const char16_t* m_pszFuncName;
  const char* m_pszNarrowName;
};

// Result logger: a negative code goes out under TRACE_FLAG_FAILED_RESULT,
// any other under TRACE_FLAG_INFO.
void TraceStepResult(std::int32_t hResult, const char16_t* pszText);

// Step lines. The source unit and line are those of the caller, so a helper
// that traces for its callers takes a std::source_location from them. Each
// returns whether its step failed: false for a passed line, true for a
// failed one.
bool TraceNarrowPassed(const char* pszFunc, const char* pszStep,
                       std::source_location where = std::source_location::current());
bool TraceNarrowFailed(const char* pszFunc, const char* pszStep, std::int32_t nCode, const char* pszReason,
                       std::source_location where = std::source_location::current());
bool TraceWidePassed(const char16_t* pszFunc, const char16_t* pszStep);
bool TraceWideFailed(const char16_t* pszFunc, const char16_t* pszStep, std::int32_t nCode, const char16_t* pszReason,
                     std::source_location where = std::source_location::current());
// The wide failed line; returns nCode.
std::int32_t TraceWideFailure(const char16_t* pszFunc, const char16_t* pszStep, std::int32_t nCode,
                              const char16_t* pszReason, std::source_location where = std::source_location::current());

// Value events (TRACE_FLAG_INFO): a label and a value.
void TraceValueA(const char* pszLabel, const char* pszValue);
void TraceValueW(const char* pszLabel, const char16_t* pszValue);
void TraceValueInts(const char* pszLabel, std::initializer_list<std::int32_t> values);
// Error events (TRACE_FLAG_ERROR), such as an unknown method or a read error.
void TraceErrorA(const char* pszLabel, const char* pszValue);
void TraceErrorInt(const char* pszLabel, std::int32_t nValue);

#define TRACE_FUNCTION(name) TraceHelper traceScope_(u"" name, name)
#define TRACE_OK(step) TraceNarrowPassed(traceScope_.NarrowName(), step)
#define TRACE_FAILED(step, code, reason) \
  TraceNarrowFailed(traceScope_.NarrowName(), step, static_cast<std::int32_t>(code), reason)
#define WTRACE_OK(step) TraceWidePassed(traceScope_.Name(), u"" step)
#define WTRACE_FAILED(step, code, reason) \
  TraceWideFailed(traceScope_.Name(), u"" step, static_cast<std::int32_t>(code), u"" reason)
#define WTRACE_FAILURE(step, code, reason) \
  TraceWideFailure(traceScope_.Name(), u"" step, static_cast<std::int32_t>(code), u"" reason)
#define TRACE_FAILS(failed, step, code, reason) ((failed) && TRACE_FAILED(step, code, reason))
#define TRACE_STEP(failed, step, code, reason) ((failed) ? TRACE_FAILED(step, code, reason) : TRACE_OK(step))
#define WTRACE_FAILS(failed, step, code, reason) ((failed) && WTRACE_FAILED(step, code, reason))
#define WTRACE_STEP(failed, step, code, reason) ((failed) ? WTRACE_FAILED(step, code, reason) : WTRACE_OK(step))
