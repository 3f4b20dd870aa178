#pragma once
// The command line of the suite's tools, read with getopt_long: long
// options (and their one-letter forms), "--name=value" or "--name value",
// unique abbreviations, "--" to end the options; --help and --version are
// every tool's own. Every text a person reads leaves through Say and
// UsageError, the one place where a message catalogue plugs in.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// One option of a tool. id: its letter, or a number above 0x100 for an
// option without one (letter 0).
struct OptionSpec {
  const char* name;
  char letter;
  bool hasValue;
  int id;
};

enum class Request { Run, Help, Version };

struct ParsedLine {
  Request request = Request::Run;
  std::vector<std::pair<int, std::string>> options;  // in the order given, values in UTF-8
  std::vector<std::string> operands;
};

// Where the options end: at the first operand (what follows belongs to
// someone else), or only at "--" (operands and options in any order).
enum class Operands { EndOptions, Mixed };

// Reads args (argv[1..], UTF-8). false after a usage error, reported.
bool ParseCommandLine(std::string_view program, const std::vector<std::string>& args,
                      std::span<const OptionSpec> specs, Operands operands, ParsedLine* pLine);

// argv[1..] of a wide entry point, as UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char16_t* argv[]);

// A usage error on stderr (what, and the argument it concerns), with the
// way to the usage text; returns the exit code of usage errors, 2.
int UsageError(std::string_view program, std::string_view what, std::string_view argument = {});

// Text for the person on stdout: the usage, the version line.
void Say(std::string_view text);
void SayVersion(std::string_view program);
// Text for the person on stderr: what failed.
void SayError(std::string_view text);

}  // namespace cli
