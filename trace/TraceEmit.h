#pragma once
// Sending one event through the provider, for the trace unit's own files.
#include <cstddef>
#include <cstdint>

#include "platform/EventTrace.h"

// Sends the event if the flag is enabled; keeps the thread's last error.
void TraceEmit(std::uint32_t dwFlag, const plat::Guid& guid, plat::WORD usNumber, const plat::TraceArg* pArgs,
               std::size_t cArgs);
void TraceProviderStartEvent();

// Argument encodings: a missing narrow text is "NULL"; a missing wide text is
// "NULL" and an empty one "<NULL>" (both wide).
plat::TraceArg NarrowArg(const char* psz);
plat::TraceArg WideArg(const char16_t* psz);
plat::TraceArg IntArg(const std::int32_t* pn);
