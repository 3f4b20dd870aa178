#pragma once
// UTF-16 text at the Windows API boundary: our texts are char16_t, the API's
// wchar_t; on Windows both are 16 bits.
#include <windows.h>

#include <string>

namespace plat::net {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t is UTF-16 on Windows");

inline const wchar_t* AsWide(const std::u16string& str) { return reinterpret_cast<const wchar_t*>(str.c_str()); }

// ANSI code page text to UTF-16; false when it does not convert.
inline bool AnsiToU16(const char* psz, std::u16string& str) {
  int cch = ::MultiByteToWideChar(CP_ACP, 0, psz, -1, nullptr, 0);
  if (cch <= 0) return false;
  str.assign(static_cast<std::size_t>(cch), u'\0');
  if (::MultiByteToWideChar(CP_ACP, 0, psz, -1, reinterpret_cast<wchar_t*>(str.data()), cch) != cch) return false;
  str.resize(static_cast<std::size_t>(cch - 1));
  return true;
}

// UTF-16 to the ANSI code page; false when it does not convert.
inline bool U16ToAnsi(const char16_t* psz, std::string& str) {
  const wchar_t* pwsz = reinterpret_cast<const wchar_t*>(psz);
  int cb = ::WideCharToMultiByte(CP_ACP, 0, pwsz, -1, nullptr, 0, nullptr, nullptr);
  if (cb <= 0) return false;
  str.assign(static_cast<std::size_t>(cb), '\0');
  if (::WideCharToMultiByte(CP_ACP, 0, pwsz, -1, str.data(), cb, nullptr, nullptr) != cb) return false;
  str.resize(static_cast<std::size_t>(cb - 1));
  return true;
}

}  // namespace plat::net
