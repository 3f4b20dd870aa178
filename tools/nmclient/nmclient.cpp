// nmclient: talks to a native-messaging host the way a browser does.
//   nmclient [--arg ARG]... HOST [REQUEST...]
// Starts HOST (with the ARGs), sends each REQUEST as one frame (or, with no
// REQUEST, each line of standard input), prints every response on a line of
// its own, closes the host's input and reports its exit code on stderr.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "tools/nmclient/FrameClient.h"

namespace {

int Usage() {
  std::cerr << "usage: nmclient [--arg ARG]... HOST [REQUEST...]\n"
               "  sends each REQUEST (or each line of standard input) as a native-messaging frame\n";
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<std::string> hostArgs;
  int i = 1;
  for (; i + 1 < argc && std::string(argv[i]) == "--arg"; i += 2) hostArgs.emplace_back(argv[i + 1]);
  if (i >= argc) return Usage();
  std::string program = argv[i++];
  std::vector<std::string> requests(argv + i, argv + argc);
  bool fromStdin = requests.empty();

  plat::ChildProcess host;
  if (!host.Start(program, hostArgs)) {
    std::cerr << "nmclient: cannot start " << program << "\n";
    return 1;
  }
  int status = 0;
  std::string line;
  for (std::size_t k = 0;; ++k) {
    if (fromStdin) {
      if (!std::getline(std::cin, line)) break;
      if (line.empty()) continue;
    } else {
      if (k >= requests.size()) break;
      line = requests[k];
    }
    std::string response;
    if (!frame_client::SendFrame(host, line) || !frame_client::ReceiveFrame(host, &response)) {
      std::cerr << "nmclient: no response from the host\n";
      status = 1;
      break;
    }
    std::cout << response << std::endl;
  }
  host.CloseInput();
  std::cerr << "nmclient: host exit code " << host.Wait() << "\n";
  return status;
}
