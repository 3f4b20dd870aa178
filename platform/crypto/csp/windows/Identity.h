#pragma once
// Which of our providers this DLL is (varnelsm2.dll or varnelrsa.dll): its
// name and type as the provider table gives them.
#include "platform/Types.h"

namespace plat::csp {

const char16_t* ProviderName();
DWORD ProviderType();

}  // namespace plat::csp
