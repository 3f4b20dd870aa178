/*
 * Lists the dumps in the temporary folder, removes those older than a week and prints one summary
 * line. A listing error ends the run before anything is removed, while a failed removal only
 * changes the result.
 */
#include "tools/register/Clean.h"

#include <string>

#include "core/CommandLine.h"
#include "platform/Text.h"
#include "platform/Translation.h"
#include "platform/register/Dumps.h"

namespace reg {
namespace {

constexpr std::int64_t kWeekSeconds = 7 * 24 * 60 * 60;

}  // namespace

int Clean() {
  std::filesystem::path folder;
  std::vector<Dump> dumps;
  if (int rc = ListDumps(&folder, &dumps); rc != 0) {
    cli::SayError("varnel-register: " + plat::Tr("cannot read the temporary folder ") +
                  plat::U16ToUtf8(folder.u16string()) + "\n");
    return rc;
  }
  std::uintmax_t removed = 0;
  std::uintmax_t bytes = 0;
  int failed = 0;
  for (const Dump& d : dumps) {
    if (d.ageSeconds <= kWeekSeconds) continue;
    // One file that cannot go does not stop the rest: the loop carries on and the last failure's
    // number is returned. Such files stay out of removed, so the summary counts them as left.
    if (int rc = RemoveDump(folder, d.name); rc != 0) {
      failed = rc;
      continue;
    }
    ++removed;
    bytes += d.bytes;
  }
  cli::Say(plat::Tr("removed ") + std::to_string(removed) + plat::Tr(" .ZUVO files older than a week (") +
           std::to_string(bytes) + plat::Tr(" bytes) from ") + plat::U16ToUtf8(folder.u16string()) + "; " +
           std::to_string(dumps.size() - removed) + plat::Tr(" left") + "\n");
  if (failed != 0) cli::SayError("varnel-register: " + plat::Tr("some .ZUVO files could not be removed") + "\n");
  return failed;
}

}  // namespace reg
