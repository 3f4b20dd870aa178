#pragma once
// Our UTF-16 texts and the ANSI code page the probes' narrow arguments use.
#include <windows.h>

#include <string>

#include "platform/core/windows/WideCast.h"

namespace plat::net {

// ANSI code page text to UTF-16; false when it does not convert.
inline bool AnsiToU16(const char* psz, std::u16string& str) {
  int cch = ::MultiByteToWideChar(CP_ACP, 0, psz, -1, nullptr, 0);
  if (cch <= 0) return false;
  str.assign(static_cast<std::size_t>(cch), u'\0');
  if (::MultiByteToWideChar(CP_ACP, 0, psz, -1, win::W(str.data()), cch) != cch) return false;
  str.resize(static_cast<std::size_t>(cch - 1));
  return true;
}

// UTF-16 to the ANSI code page; false when it does not convert.
inline bool U16ToAnsi(const char16_t* psz, std::string& str) {
  const wchar_t* pwsz = win::W(psz);
  int cb = ::WideCharToMultiByte(CP_ACP, 0, pwsz, -1, nullptr, 0, nullptr, nullptr);
  if (cb <= 0) return false;
  str.assign(static_cast<std::size_t>(cb), '\0');
  if (::WideCharToMultiByte(CP_ACP, 0, pwsz, -1, str.data(), cb, nullptr, nullptr) != cb) return false;
  str.resize(static_cast<std::size_t>(cb - 1));
  return true;
}

}  // namespace plat::net
