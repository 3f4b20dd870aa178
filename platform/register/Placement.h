#pragma once
// What a registration's target half reads of the command line: for whom,
// which browsers, which module, and where files go.
#include <filesystem>
#include <vector>

#include "platform/register/Browsers.h"

namespace reg {

struct Placement {
  Scope scope = Scope::User;
  std::filesystem::path module;   // the PKCS#11 module (Linux); empty: not installed or checked
  std::vector<Browser> browsers;  // never empty after parsing
  bool browsersChosen = false;    // --browser was given
  std::filesystem::path dir;      // empty: the browsers' own places
  std::filesystem::path root;     // empty: files are written where they are named
};

// Where a file named p is written: below root when one is given.
inline std::filesystem::path Staged(const Placement& o, const std::filesystem::path& p) {
  return o.root.empty() ? p : o.root / p.relative_path();
}

}  // namespace reg
