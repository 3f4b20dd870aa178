// Arbitrary bytes through the ASN.1 decoder. A tree that decodes must lie
// inside the buffer and be consistent with its parents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/ASN1Engine.h"

namespace {

std::size_t Check(const ASN1Node& node, const std::uint8_t* data, std::size_t size) {
  if (node.pbyBuffer != data || node.dwBufferLength != size || node.wIndefinite != 0) std::abort();
  if (node.qwContentOffset + node.dwContentLength > size) std::abort();
  if (node.dwTotalLength != node.dwContentLength + node.dwLengthFieldSize + 1) std::abort();
  std::size_t count = 1;
  for (const auto& child : node.children) {
    if (child->pParent != &node) std::abort();
    count += Check(*child, data, size);
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  // A copy of exactly the input's size, so that any read past it is caught.
  std::vector<std::uint8_t> buffer(data, data + size);
  std::unique_ptr<ASN1Node> root;
  ZUVO_RESULT hr = DecodeASN1Memory(root, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  if (hr == ASN1_ROOT_DECODE_FAILED && root) std::abort();
  if (hr == 0 && Check(*root, buffer.data(), buffer.size()) > 255) std::abort();
  return 0;
}
