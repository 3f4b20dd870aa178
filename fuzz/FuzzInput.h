#pragma once
// Fuzzer input read as text of the program's own kind.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_input {

// Pairs of bytes as UTF-16 units (least significant first), up to the first
// zero unit: the text a C string of the program would hold.
inline std::u16string Utf16Text(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    auto c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

}  // namespace fuzz_input
