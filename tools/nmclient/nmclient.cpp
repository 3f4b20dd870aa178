// nmclient: talks to a native-messaging host the way a browser does.
//   nmclient [--arg ARG]... HOST [REQUEST...]
// Starts HOST (with the ARGs), sends each REQUEST as one frame (or, with no
// REQUEST, each line of standard input), prints every response on a line of
// its own, closes the host's input and reports its exit code on stderr.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "core/CommandLine.h"
#include "platform/Process.h"
#include "platform/Translation.h"
#include "tools/nmclient/FrameClient.h"

namespace {

constexpr char kProgram[] = "nmclient";
constexpr int kArg = 'a';
// The options end at HOST: what follows are requests, whatever they look like.
constexpr cli::OptionSpec kOptions[] = {{"arg", 'a', true, kArg}};

constexpr const char* kUsage = plat::TrLater(
    "usage: nmclient [--arg ARG]... HOST [REQUEST...]\n"
    "Starts the native-messaging host HOST as a browser does, sends each REQUEST (or each line of\n"
    "standard input) as one frame, prints each response on a line of its own and reports the\n"
    "host's exit code on standard error.\n"
    "  -a, --arg ARG    an argument for HOST (again for more)\n"
    "  -h, --help       this text\n"
    "      --version    the version\n");

}  // namespace

int main(int argc, char* argv[]) {
  cli::ParsedLine line;
  if (!cli::ParseCommandLine(kProgram, std::vector<std::string>(argv + 1, argv + argc), kOptions,
                             cli::Operands::EndOptions, &line)) {
    return 2;
  }
  if (line.request == cli::Request::Help) {
    cli::Say(plat::Tr(kUsage));
    return 0;
  }
  if (line.request == cli::Request::Version) {
    cli::SayVersion(kProgram);
    return 0;
  }
  if (line.operands.empty()) return cli::UsageError(kProgram, plat::Tr("no HOST given"));
  std::vector<std::string> hostArgs;
  for (const auto& [id, value] : line.options) hostArgs.push_back(value);
  std::string program = line.operands.front();
  std::vector<std::string> requests(line.operands.begin() + 1, line.operands.end());
  bool fromStdin = requests.empty();

  plat::ChildProcess host;
  if (!host.Start(program, hostArgs)) {
    std::cerr << "nmclient: " << plat::Tr("cannot start ") << program << "\n";
    return 1;
  }
  int status = 0;
  std::string request;
  for (std::size_t k = 0;; ++k) {
    if (fromStdin) {
      if (!std::getline(std::cin, request)) break;
      if (request.empty()) continue;
    } else {
      if (k >= requests.size()) break;
      request = requests[k];
    }
    std::string response;
    if (!frame_client::SendFrame(host, request) || !frame_client::ReceiveFrame(host, &response)) {
      std::cerr << "nmclient: " << plat::Tr("no response from the host") << "\n";
      status = 1;
      break;
    }
    std::cout << response << std::endl;
  }
  host.CloseInput();
  std::cerr << "nmclient: " << plat::Tr("host exit code ") << host.Wait() << "\n";
  return status;
}
