/*
 * Matches a recorded answer against a pattern by recursive backtracking. MatchFrom compares the
 * literal text up to the next placeholder, then either demands the text already bound to that name
 * or tries ever longer texts for it. New bindings are made on a copy of the map and copied back
 * only when everything after them matches, so a failed attempt leaves the caller's values as they
 * were.
 */
#include "tests/pageapi/AnswerPattern.h"

namespace pageapi {
namespace {

// Matches expected from e against actual from a, binding into values.
bool MatchFrom(const std::string& expected, std::size_t e, const std::string& actual, std::size_t a,
               Values* values) {
  std::size_t start = 0, end = 0;
  std::string name;
  if (!FindPlaceholder(expected, e, &start, &end, &name)) {
    // With no placeholder left both rests must be equal, so surplus text in actual fails here.
    return actual.compare(a, std::string::npos, expected, e, std::string::npos) == 0;
  }
  const std::size_t literal = start - e;
  if (actual.compare(a, literal, expected, e, literal) != 0) return false;
  a += literal;
  const auto known = values->find(name);
  if (known != values->end()) {
    return actual.compare(a, known->second.size(), known->second) == 0 &&
           MatchFrom(expected, end, actual, a + known->second.size(), values);
  }
  // The literal text after the varying part, up to the next one.
  std::size_t nextStart = 0, nextEnd = 0;
  std::string nextName;
  const std::size_t next = FindPlaceholder(expected, end, &nextStart, &nextEnd, &nextName) ? nextStart : expected.size();
  const std::string following = expected.substr(end, next - end);
  // A varying part is never empty and never leaves its JSON string.
  for (std::size_t length = 1; a + length <= actual.size() && actual[a + length - 1] != '"'; ++length) {
    // Rules out most lengths before the map is copied. For "${a}-${b}" against "x-y-z", a is first
    // tried as "x", and b grows until it is "y-z".
    if (actual.compare(a + length, following.size(), following) != 0) continue;
    Values tried = *values;
    tried[name] = actual.substr(a, length);
    if (MatchFrom(expected, end, actual, a + length, &tried)) {
      *values = tried;
      return true;
    }
  }
  return false;
}

}  // namespace

bool FindPlaceholder(const std::string& text, std::size_t from, std::size_t* start, std::size_t* end,
                     std::string* inner) {
  const std::size_t open = text.find("${", from);
  if (open == std::string::npos) return false;
  const std::size_t close = text.find('}', open);
  if (close == std::string::npos) return false;
  *start = open;
  *end = close + 1;
  *inner = text.substr(open + 2, close - open - 2);
  return true;
}

bool MatchAnswer(const std::string& expected, const std::string& actual, Values* values) {
  return MatchFrom(expected, 0, actual, 0, values);
}

}  // namespace pageapi
