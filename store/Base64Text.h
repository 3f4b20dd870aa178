#pragma once
// Base64 texts of the chain documents, wide as the DOM hands them over.
#include <memory>

#include "core/ResultCodes.h"
#include "platform/Types.h"
#include "trace/Trace.h"

// Wide text to UTF-8, then Base64-decoded; a failed step is traced in the
// caller's scope.
ZUVO_RESULT DecodeBase64Text(const TraceHelper& traceScope_, const char16_t* pwszText,
                             std::unique_ptr<plat::BYTE[]>& pbData, plat::DWORD& cbData);
