#include "core/ResultCodes.h"

#include "platform/LastError.h"

ZUVO_RESULT LastErrorToHResult() {
  auto nError = static_cast<std::int32_t>(plat::GetLastError());
  // Read only after a call has failed: a failure that left no last error
  // behind must still read as one.
  return nError == 0 ? E_FAIL : ResultToHResult(nError);
}
