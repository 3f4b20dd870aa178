// On Windows the keys live in the platform's own stores, under the user's
// profile and its access rules: nothing of ours to check.
#include "platform/register/DataFolder.h"

namespace reg {

bool DataFolderPrivate(std::string* pWhat, std::string* /*pFix*/) {
  pWhat->clear();
  return true;
}

}  // namespace reg
