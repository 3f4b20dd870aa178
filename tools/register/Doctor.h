#pragma once
// varnel-register doctor: what a support desk asks first. For each browser
// chosen: its manifest, the extensions it admits, and the host run once as
// that browser starts it; the user's data folder; module entries naming a
// library that is gone; whether the distribution trusts install mode's roots;
// the .ZUVO dumps. Each finding comes with the command that mends it.
#include <string>

#include "tools/register/Options.h"

namespace reg {

// 0 when all is well, else ERROR_INVALID_DATA (the findings are on stdout).
int Doctor(const Options& o);

}  // namespace reg
