#pragma once
// An answer as a document shows it: the literal text, where "${name}"
// stands for a part that differs from run to run (a request text, a
// container name, a serial number). A name seen before must stand for the
// same text again.
#include <map>
#include <string>

namespace pageapi {

using Values = std::map<std::string, std::string>;

// Whether actual is the answer that expected shows; the new names' texts
// are added to values only when it is.
bool MatchAnswer(const std::string& expected, const std::string& actual, Values* values);

// The first "${...}" in text from position from: its start, its end (one
// past the "}") and what stands between the braces; false when there is none.
bool FindPlaceholder(const std::string& text, std::size_t from, std::size_t* start, std::size_t* end,
                     std::string* inner);

}  // namespace pageapi
