/*
 * Grades a ping run by searching its text for fixed marks, without splitting it into lines. A
 * reply mark is looked for first; only then is the average taken from the first label found and
 * mapped to a grade.
 */
#include "netmodule/PingOutput.h"

#include "netmodule/TextRules.h"

namespace {

// 平均 ("average") in code page 936.
constexpr std::string_view kAverageChinese = "\xC6\xBD\xBE\xF9";
constexpr std::string_view kAverageEnglish = "Average";
// iputils: "rtt min/avg/max/mdev = 0.033/0.038/0.042/0.003 ms".
constexpr std::string_view kLinuxSummary = "min/avg/max";

constexpr std::string_view After(std::string_view sv, char ch) {
  std::size_t n = sv.find(ch);
  return n == std::string_view::npos ? sv : sv.substr(n + 1);
}

// Windows: "Average = 2ms"; what follows the "=" up to "ms".
int ReadWindowsAverage(std::string_view svFromLabel) {
  // For "Average = 2ms" this leaves " 2ms", the cut at "ms" leaves " 2", and ReadDecimal skips the
  // blank.
  std::string_view sv = After(svFromLabel, '=');
  return ReadDecimal(sv.substr(0, sv.find("ms")));
}

// Linux: the second of the slash-separated figures, whole milliseconds.
int ReadLinuxAverage(std::string_view svFromLabel) { return ReadDecimal(After(After(svFromLabel, '='), '/')); }

}  // namespace

bool HasPingReply(std::string_view svOutput) {
  return svOutput.find("TTL") != std::string_view::npos || svOutput.find("ttl=") != std::string_view::npos;
}

int ReadAverageMs(std::string_view svOutput) {
  for (std::string_view svLabel : {kAverageChinese, kAverageEnglish}) {
    std::size_t n = svOutput.find(svLabel);
    if (n != std::string_view::npos) return ReadWindowsAverage(svOutput.substr(n));
  }
  std::size_t n = svOutput.find(kLinuxSummary);
  // The label holds slashes itself, so the reader goes past "=" before it looks for one:
  // 0.033/0.038 gives 0.
  return n == std::string_view::npos ? 0 : ReadLinuxAverage(svOutput.substr(n));
}

int GradeFromAverage(int nMs) {
  if (nMs <= 30) return 1;
  if (nMs <= 50) return 2;
  if (nMs <= 100) return 3;
  return 4;
}

int GradeFromPingOutput(std::string_view svOutput) {
  return HasPingReply(svOutput) ? GradeFromAverage(ReadAverageMs(svOutput)) : -1;
}
