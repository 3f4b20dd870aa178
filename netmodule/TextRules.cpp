#include "netmodule/TextRules.h"

#include <climits>
#include <cstring>

namespace {

// The C locale's white space; the host's locale must not change the rule.
bool IsBlank(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

}  // namespace

bool IsSingleArgument(const char* pszText) {
  // An empty text would reach the program as no argument at all.
  if (pszText == nullptr || pszText[0] == '\0' || pszText[0] == '-') return false;
  for (const char* p = pszText; *p != '\0'; ++p)
    if (IsBlank(*p) || *p == '"') return false;
  return true;
}

bool IsUsablePingHost(const char* pszHost) {
  return IsSingleArgument(pszHost) && std::strlen(pszHost) <= kMaxPingHost;
}

int ReadDecimal(std::string_view svText) {
  std::size_t i = 0;
  while (i < svText.size() && IsBlank(svText[i])) ++i;
  bool bNegative = false;
  if (i < svText.size() && (svText[i] == '+' || svText[i] == '-')) bNegative = svText[i++] == '-';
  long long llValue = 0;
  for (; i < svText.size() && svText[i] >= '0' && svText[i] <= '9'; ++i) {
    llValue = llValue * 10 + (svText[i] - '0');
    if (llValue > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (bNegative) llValue = -llValue;
  if (llValue > INT_MAX) return INT_MAX;
  if (llValue < INT_MIN) return INT_MIN;
  return static_cast<int>(llValue);
}
