#pragma once
// The texts a person reads, in the person's language. The English text is
// the key (a gettext msgid); po/ holds the catalogues made from the sources.
#include <string>

namespace plat {

// msgid in the user's language, in UTF-8; msgid itself where there is no
// translation.
std::string Tr(const char* msgid);

// Marks a text for the catalogue where it is kept as a constant and
// translated where it is said.
constexpr const char* TrLater(const char* msgid) { return msgid; }

}  // namespace plat
