#pragma once
// The check of the user's data folder that varnel-register doctor makes.
#include <string>

namespace reg {

// The user's data folder as the host wants it: the user's, no access for
// others. false with what is wrong and the command that mends it.
bool DataFolderPrivate(std::string* pWhat, std::string* pFix);

}  // namespace reg
