/*
 * Answers the two informational command lines on standard output. wmain calls it before tracing
 * starts and exits with 0 when it gives true; on false, startup goes on to install or messaging
 * mode.
 */
#include "host/HostCommandLine.h"

#include <string_view>

#include "core/CommandLine.h"
#include "platform/Translation.h"

namespace {

// Kept untranslated here; plat::Tr is applied when the text is printed.
constexpr const char* kUsage = plat::TrLater(
    "usage: varnel\n"
    "       varnel -i\n"
    "Chrome, Chromium, Edge and Firefox start varnel as the native-messaging host of the bank's\n"
    "extension: it reads length-framed JSON requests on standard input and answers each on standard\n"
    "output until the input ends. The browsers' own arguments are accepted and not read.\n"
    "  -i           install mode: remove the retired authorities' certificates and install the\n"
    "               bank's trust chain into the machine's stores (needs administrator rights)\n"
    "  --help       this text\n"
    "  --version    the version\n");

}  // namespace

bool AnswerPersonsQuestion(int argc, char16_t* argv[]) {
  // Only the whole words, alone: a browser's argument never means them.
  if (argc != 2) return false;
  // argv[1] is present because argc is 2. The comparison is case-sensitive, so "--Help" gives
  // false.
  const std::u16string_view argument = argv[1];
  if (argument == u"--help") {
    cli::Say(plat::Tr(kUsage));
    return true;
  }
  if (argument == u"--version") {
    cli::SayVersion("varnel");
    return true;
  }
  return false;
}
