#pragma once
// Figures the benchmarks report over their runs.
#include <algorithm>
#include <vector>

namespace bench_support {

// The middle value (the upper one of an even count); 0 with no runs.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace bench_support
