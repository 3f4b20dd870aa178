#include "agent/ResultCodes.h"

#include "platform/LastError.h"

ZUVO_RESULT LastErrorToHResult() { return ResultToHResult(static_cast<std::int32_t>(plat::GetLastError())); }
