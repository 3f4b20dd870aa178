// Arbitrary UTF-16 texts into bytes; accepted texts must come back as their
// lower-case even-length prefix.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Misc.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  const std::u16string text = fuzz_input::Utf16Text(data, size);
  plat::DWORD cb = 0;
  std::unique_ptr<plat::BYTE[]> bytes;
  if (ConvertStringToBinaryData(cb, text.c_str(), bytes) != 0) return 0;
  // An odd last digit is dropped: 5 units give 2 bytes, and the prefix compared below is 4 units
  // long.
  if (cb != text.size() / 2) std::abort();
  // Four zero bytes must follow the data, beyond what cb counts.
  for (int i = 0; i < 4; ++i) {
    if (bytes[cb + i] != 0) std::abort();
  }
  std::unique_ptr<char16_t[]> back;
  if (ConvertBinaryDataToString(cb, back, bytes.get()) != 0) std::abort();
  std::u16string expected = text.substr(0, 2 * static_cast<std::size_t>(cb));
  for (char16_t& c : expected) {
    // Adding 32 turns 'A' (0x41) into 'a' (0x61); digits already match as they are.
    if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c + 32);
  }
  if (std::u16string(back.get()) != expected) std::abort();
  return 0;
}
