/*
 * Forwards the calling thread's last-error code; the leading :: reaches the Windows function
 * instead of recursing.
 */
#include <windows.h>

#include "platform/LastError.h"

namespace plat {

DWORD GetLastError() { return ::GetLastError(); }
void SetLastError(DWORD dwErrCode) { ::SetLastError(dwErrCode); }

}  // namespace plat
