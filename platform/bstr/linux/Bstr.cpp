#include "platform/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace plat {
namespace {

// The count in front of the characters, as the system's allocator keeps it.
using Prefix = std::uint32_t;
// The characters start at the alignment malloc gives, so that the prefix
// sits right in front of them.
constexpr std::size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= sizeof(Prefix));

unsigned char* BlockOf(BSTR bstr) { return reinterpret_cast<unsigned char*>(bstr) - kHeader; }

}  // namespace

BSTR SysAllocString(const char16_t* psz) {
  if (psz == nullptr) return nullptr;
  std::size_t cch = std::char_traits<char16_t>::length(psz);
  if (cch >= std::numeric_limits<Prefix>::max() / sizeof(char16_t)) return nullptr;
  return SysAllocStringLen(psz, static_cast<unsigned int>(cch));
}

BSTR SysAllocStringLen(const char16_t* pch, unsigned int cch) {
  if (cch >= std::numeric_limits<Prefix>::max() / sizeof(char16_t)) return nullptr;
  std::size_t cb = std::size_t{cch} * sizeof(char16_t);
  auto* block = static_cast<unsigned char*>(std::malloc(kHeader + cb + sizeof(char16_t)));
  if (block == nullptr) return nullptr;
  Prefix count = static_cast<Prefix>(cb);
  std::memcpy(block + kHeader - sizeof(Prefix), &count, sizeof(count));
  auto* text = reinterpret_cast<char16_t*>(block + kHeader);
  if (pch != nullptr && cb != 0) std::memcpy(text, pch, cb);
  text[cch] = 0;
  return text;
}

void SysFreeString(BSTR bstr) {
  if (bstr != nullptr) std::free(BlockOf(bstr));
}

unsigned int SysStringLen(BSTR bstr) {
  if (bstr == nullptr) return 0;
  Prefix count = 0;
  std::memcpy(&count, BlockOf(bstr) + kHeader - sizeof(Prefix), sizeof(count));
  return static_cast<unsigned int>(count / sizeof(char16_t));
}

}  // namespace plat
