#pragma once
// What a started program writes on its standard output until it closes it.
// Header only, for the tests and benchmarks that start programs without the
// support library.
#include <string>

#include "platform/Process.h"

namespace testing_support {

inline std::string ReadToEnd(plat::ChildProcess& child) {
  std::string all;
  char buffer[65536];
  for (std::size_t n; (n = child.ReadExactly(buffer, sizeof buffer)) > 0;) all.append(buffer, n);
  return all;
}

}  // namespace testing_support
