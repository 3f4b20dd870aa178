#pragma once
// varnel-register trace: the switches the host's trace provider reads at
// start, the global logger's values in the machine's registry (on Windows the
// real one, on Linux the hive): Start, FileName, and Flags under the
// provider's GUID.
#include <filesystem>

#include "platform/Types.h"

namespace reg {

enum class TraceAction { On, Off, Show };

struct TraceRequest {
  TraceAction action = TraceAction::Show;
  std::filesystem::path file;  // absolute; empty: keep the one set, else the temporary folder's varnel-trace.log
  plat::DWORD flags = 0;       // 0: keep the ones set, else every flag
};

// Parses "0x9", "9" or names "errors,results,steps,functions". false when it is none of them.
bool ParseTraceFlags(std::u16string_view text, plat::DWORD* pFlags);

// 0 or a Win32 error number; what is set goes to stdout, a failure to stderr.
int Trace(const TraceRequest& request);

}  // namespace reg
