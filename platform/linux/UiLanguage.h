#pragma once
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace plat::linux_impl {

// The user-interface language is the locale's: the first of LC_ALL,
// LC_MESSAGES and LANG that is set; Simplified Chinese when it starts with zh.
inline bool UiLanguageIsChinese() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != 0) return std::strncmp(v, "zh", 2) == 0;
  }
  return false;
}

}  // namespace plat::linux_impl
