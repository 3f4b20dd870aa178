#pragma once
// COM start and stop for the current thread (nothing to do where there is no COM).
#include "platform/Types.h"

namespace plat {

HRESULT CoInitialize();
void CoUninitialize();

}  // namespace plat
