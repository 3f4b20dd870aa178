// gettext chooses the catalogue as it does for every program: LANGUAGE, then
// LC_ALL, LC_MESSAGES and LANG.
#include "platform/Translation.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>

namespace plat {
namespace {

constexpr char kDomain[] = "varnel";

bool Bind() {
  // Only the messages' category: numbers and the rest stay in the C locale.
  std::setlocale(LC_MESSAGES, "");
  // TEXTDOMAINDIR, as gettext's shell tools read it: catalogues outside the installed tree.
  const char* dir = std::getenv("TEXTDOMAINDIR");
  bindtextdomain(kDomain, dir != nullptr && *dir == '/' ? dir : VARNEL_LOCALEDIR);
  // UTF-8 whatever LC_CTYPE says, as everything the programs write.
  bind_textdomain_codeset(kDomain, "UTF-8");
  return true;
}

}  // namespace

std::string Tr(const char* msgid) {
  [[maybe_unused]] static const bool bound = Bind();
  return dgettext(kDomain, msgid);
}

}  // namespace plat
