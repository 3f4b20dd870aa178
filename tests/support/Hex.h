#pragma once
// Bytes as hexadecimal text and back. No test framework here: the helper
// programs the tests start use it too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Two digits per byte, upper-case unless told otherwise.
inline std::string ToHex(const std::uint8_t* data, std::size_t size, bool upper = true) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0xF]);
  }
  return out;
}

inline std::string ToHex(const std::vector<std::uint8_t>& bytes, bool upper = true) {
  return ToHex(bytes.data(), bytes.size(), upper);
}

// The bytes of pairs of digits (either case); a lone last digit is ignored,
// and the bytes end before the first pair that is not two digits.
inline std::vector<std::uint8_t> FromHex(std::string_view hex) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    int high = digit(hex[i]);
    int low = digit(hex[i + 1]);
    if (high < 0 || low < 0) break;
    out.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return out;
}

}  // namespace testing_support
