#pragma once
// Automation strings (BSTR) and the 16-bit automation boolean: the out texts
// and out flags of the agent. On Windows the system's allocator (oleaut32);
// elsewhere our own with the same layout: a 32-bit byte count in front of
// the characters, which end in a NUL.
#include <cstdint>
#include <memory>

#include "platform/Types.h"

namespace plat {

using BSTR = char16_t*;
using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE_ = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE_ = 0;

// A new BSTR holding the text up to its NUL; nullptr for a missing text or
// when no memory is left.
BSTR SysAllocString(const char16_t* psz);
// A new BSTR of cch characters and a NUL: the first cch of pch, or, for a
// null pch, characters for the caller to write.
BSTR SysAllocStringLen(const char16_t* pch, unsigned int cch);
// Releases a BSTR; nullptr is allowed.
void SysFreeString(BSTR bstr);
// Characters of the BSTR without the NUL (from the count in front); 0 for nullptr.
unsigned int SysStringLen(BSTR bstr);

struct BstrFreer {
  void operator()(char16_t* bstr) const { SysFreeString(bstr); }
};
using UniqueBstr = std::unique_ptr<char16_t, BstrFreer>;

}  // namespace plat
