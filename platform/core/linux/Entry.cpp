#include <csignal>
#include <string>
#include <vector>

#include "platform/Entry.h"
#include "platform/Text.h"
#include "platform/core/linux/StandardStreams.h"

int main(int argc, char* argv[]) {
  // Before anything is opened: no file may take a standard descriptor.
  plat::linux_impl::ReserveStandardDescriptors();
  // A peer that closes its end of a pipe must show up as a failed write,
  // not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::u16string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(plat::Utf8ToU16(argv[i]));
  std::vector<char16_t*> wargv;
  for (auto& a : args) wargv.push_back(a.data());
  wargv.push_back(nullptr);
  return wmain(argc, wargv.data());
}
