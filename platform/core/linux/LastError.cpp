#include "platform/LastError.h"

namespace plat {
namespace {
thread_local DWORD t_dwLastError = 0;
}

DWORD GetLastError() { return t_dwLastError; }
void SetLastError(DWORD dwErrCode) { t_dwLastError = dwErrCode; }

}  // namespace plat
