// Arbitrary request texts through parsing, dispatch and response printing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/VexilHost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CBuffer response;
  ParseAndRespondRequest(text.c_str(), &response);
  return 0;
}
