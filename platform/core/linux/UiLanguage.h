#pragma once
#include <cstdlib>
#include <initializer_list>
#include <string_view>

namespace plat::linux_impl {

// Whether a locale name (language[_territory][.codeset][@modifier], also with
// a script such as zh_Hant_TW or zh-Hans) asks for the Simplified Chinese
// texts: the language zh, unless its script is Hant or its territory one
// that writes Traditional Chinese (TW, HK, MO); those get English, as on
// Windows, where only the Simplified Chinese texts exist.
inline bool LocaleWantsSimplifiedChinese(std::string_view svLocale) {
  svLocale = svLocale.substr(0, svLocale.find_first_of(".@"));
  auto equalsIgnoringCase = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
      char d = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
      if (c != d) return false;
    }
    return true;
  };
  std::size_t nEnd = svLocale.find_first_of("_-");
  if (!equalsIgnoringCase(svLocale.substr(0, nEnd), "zh")) return false;
  while (nEnd != std::string_view::npos) {
    svLocale.remove_prefix(nEnd + 1);
    nEnd = svLocale.find_first_of("_-");
    std::string_view svPart = svLocale.substr(0, nEnd);
    if (equalsIgnoringCase(svPart, "Hans")) return true;
    for (std::string_view svTraditional : {"Hant", "TW", "HK", "MO"}) {
      if (equalsIgnoringCase(svPart, svTraditional)) return false;
    }
  }
  return true;
}

// The user-interface language is the locale's: the first of LC_ALL,
// LC_MESSAGES and LANG that is set.
inline bool UiLanguageIsChinese() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != 0) return LocaleWantsSimplifiedChinese(v);
  }
  return false;
}

}  // namespace plat::linux_impl
