#pragma once
// Fixed-width stand-ins for the platform's integer and handle types. Portable
// code never includes the platform's own headers; these names live in
// namespace plat so they cannot meet the platform's typedefs or macros.
#include <cstddef>
#include <cstdint>

namespace plat {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using BOOL = int;
using HRESULT = std::int32_t;
using HMODULE = void*;

inline constexpr BOOL TRUE_ = 1;
inline constexpr BOOL FALSE_ = 0;

}  // namespace plat
