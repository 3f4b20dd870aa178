#pragma once
// The thread's last-error value, as the platform keeps it: every failing
// platform operation sets it, and tracing must leave it untouched.
#include "platform/Types.h"

namespace plat {

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

}  // namespace plat
