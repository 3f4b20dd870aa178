#pragma once
// Sending one event through the provider, for the trace unit's own files.
#include <cstddef>
#include <cstdint>

#include "platform/EventTrace.h"
#include "trace/Trace.h"

// Sends the event if the flag is enabled; keeps the thread's last error.
void TraceEmit(std::uint32_t dwFlag, const plat::Guid& guid, plat::WORD usNumber, const plat::TraceArg* pArgs,
               std::size_t cArgs);

// As TraceEmit, with the arguments (a std::array of TraceArg from makeArgs)
// built only when the flag is enabled: with tracing off, a trace point does
// not measure its texts, which may be a whole message.
template <typename MakeArgs>
void TraceEmitWith(std::uint32_t dwFlag, const plat::Guid& guid, plat::WORD usNumber, MakeArgs makeArgs) {
  if (!TraceWanted(dwFlag)) return;
  const auto args = makeArgs();
  TraceEmit(dwFlag, guid, usNumber, args.data(), args.size());
}
void TraceProviderStartEvent();

// Argument encodings: a missing narrow text is "NULL"; a missing wide text is
// "NULL" and an empty one "<NULL>" (both wide).
plat::TraceArg NarrowArg(const char* psz);
plat::TraceArg WideArg(const char16_t* psz);
plat::TraceArg IntArg(const std::int32_t* pn);
