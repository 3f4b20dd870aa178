#pragma once
// UTF-16 text meets the Windows API here, and only here.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t expected");

namespace plat::win {

inline const wchar_t* W(const char16_t* p) { return reinterpret_cast<const wchar_t*>(p); }
inline wchar_t* W(char16_t* p) { return reinterpret_cast<wchar_t*>(p); }
inline const char16_t* U(const wchar_t* p) { return reinterpret_cast<const char16_t*>(p); }
inline char16_t* U(wchar_t* p) { return reinterpret_cast<char16_t*>(p); }

}  // namespace plat::win
