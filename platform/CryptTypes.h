#pragma once
// Handle types of the provider and certificate-store operations. Integral
// handles are pointer-sized, as the platform's are.
#include <cstdint>

#include "platform/Types.h"

namespace plat {

using HCRYPTPROV = std::uintptr_t;
using HCRYPTKEY = std::uintptr_t;
using HCRYPTHASH = std::uintptr_t;
using ALG_ID = std::uint32_t;

}  // namespace plat
