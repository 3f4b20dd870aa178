#include "platform/register/Dumps.h"

namespace reg {
namespace {

constexpr std::u16string_view kSuffix = u".ZUVO";
constexpr std::size_t kGuidChars = 38;

bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

}  // namespace

bool IsDumpName(std::u16string_view name) {
  if (name.size() != kGuidChars + kSuffix.size() || name.substr(kGuidChars) != kSuffix) return false;
  if (name.front() != u'{' || name[kGuidChars - 1] != u'}') return false;
  for (std::size_t i = 1; i + 1 < kGuidChars; ++i) {
    bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? name[i] != u'-' : !IsHex(name[i])) return false;
  }
  return true;
}

}  // namespace reg
