#pragma once
// Figures the benchmarks report over their runs.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench_support {

// The middle value (the upper one of an even count); 0 with no runs.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The value below which the fraction q of the runs lie (nearest rank); 0
// with no runs.
inline double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return 0;
  auto rank = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(rank, values.size() - 1)];
}

}  // namespace bench_support
