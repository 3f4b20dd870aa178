#pragma once
// varnel-register clean: removes the dumps older than a week and says how
// many and how much room.
namespace reg {

// 0 or a Win32 error number.
int Clean();

}  // namespace reg
