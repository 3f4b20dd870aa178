#include "core/CommandLine.h"

#include <getopt.h>

#include <cstdio>

#include "platform/Text.h"
#include "platform/Translation.h"

namespace cli {
namespace {

constexpr int kHelp = 'h';
constexpr int kVersion = 0x100;

std::string ShortOptions(std::span<const OptionSpec> specs, Operands operands) {
  // '+': stop at the first operand; ':' reports a missing value apart from an unknown option.
  std::string letters = operands == Operands::EndOptions ? "+:h" : ":h";
  for (const OptionSpec& s : specs) {
    if (s.letter == 0) continue;
    letters.push_back(s.letter);
    if (s.hasValue) letters.push_back(':');
  }
  return letters;
}

std::vector<option> LongOptions(std::span<const OptionSpec> specs) {
  std::vector<option> longs;
  for (const OptionSpec& s : specs) longs.push_back({s.name, s.hasValue ? required_argument : no_argument, nullptr, s.id});
  longs.push_back({"help", no_argument, nullptr, kHelp});
  longs.push_back({"version", no_argument, nullptr, kVersion});
  longs.push_back({nullptr, 0, nullptr, 0});
  return longs;
}

// Through stdio, not iostream: the streams' static set-up would run at every
// start of every tool, the browser's hosts included.
void Put(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

}  // namespace

bool ParseCommandLine(std::string_view program, const std::vector<std::string>& args,
                      std::span<const OptionSpec> specs, Operands operands, ParsedLine* pLine) {
  // getopt_long permutes its vector: it works on a copy whose first item stands for the program.
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.emplace_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  const std::string letters = ShortOptions(specs, operands);
  const std::vector<option> longs = LongOptions(specs);

  opterr = 0;
  optind = 0;  // a fresh scan, whatever an earlier one left
  for (int id; (id = getopt_long(argc, argv.data(), letters.c_str(), longs.data(), nullptr)) != -1;) {
    // The argument in question: the one getopt_long has just passed.
    const std::string_view current = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    if (id == '?') {
      std::string letter = optopt > 0 && optopt < 0x100 ? std::string("-") + static_cast<char>(optopt) : std::string();
      UsageError(program, plat::Tr("unknown option"), letter.empty() ? current : std::string_view(letter));
      return false;
    }
    if (id == ':') {
      UsageError(program, plat::Tr("missing value after"), current);
      return false;
    }
    if (id == kHelp) {
      pLine->request = Request::Help;
    } else if (id == kVersion) {
      if (pLine->request == Request::Run) pLine->request = Request::Version;
    } else {
      pLine->options.emplace_back(id, optarg != nullptr ? optarg : "");
    }
  }
  for (int i = optind; i < argc; ++i) pLine->operands.emplace_back(argv[i]);
  return true;
}

std::vector<std::string> Utf8Arguments(int argc, char16_t* argv[]) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(plat::U16ToUtf8(argv[i]));
  return args;
}

int UsageError(std::string_view program, std::string_view what, std::string_view argument) {
  std::string line = std::string(program) + ": " + std::string(what);
  if (!argument.empty()) line += ": " + std::string(argument);
  line += "\n" + plat::Tr("Try '") + std::string(program) + plat::Tr(" --help' for more information.") + "\n";
  Put(stderr, line);
  return 2;
}

void Say(std::string_view text) { Put(stdout, text); }

void SayError(std::string_view text) { Put(stderr, text); }

void SayVersion(std::string_view program) { Put(stdout, std::string(program) + " " + VARNEL_VERSION + "\n"); }

}  // namespace cli
