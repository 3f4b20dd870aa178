/*
 * Reads a document line by line, tracking whether it is in a json block, in another fenced block
 * or in plain text. Headings in plain text set the name for the examples below them and restart
 * their numbering. At a json block's closing fence the collected lines are paired into exchanges,
 * and lines that don't pair up are reported in the example itself, not by the return value.
 */
#include "tests/pageapi/DocExamples.h"

#include <cctype>
#include <fstream>

namespace pageapi {
namespace {

// "### A single request" as "ASingleRequest": a test name.
std::string NameOf(const std::string& heading) {
  std::string name;
  bool wordStart = true;
  for (char c : heading) {
    const unsigned char u = static_cast<unsigned char>(c);
    // A digit can't begin the name: "2. Get version" gives "GetVersion".
    if (!std::isalnum(u) || (name.empty() && std::isdigit(u))) {
      wordStart = true;
      continue;
    }
    name += wordStart ? static_cast<char>(std::toupper(u)) : c;
    wordStart = false;
  }
  return name.empty() ? "Document" : name;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

bool ReadExamples(const std::string& path, std::vector<Example>* examples) {
  std::ifstream file(path);
  if (!file) return false;
  std::string line, section = "Document";
  std::vector<std::string> lines;
  std::vector<int> numbers;
  bool inExample = false, inOtherBlock = false;
  int number = 0, inSection = 0;
  while (std::getline(file, line)) {
    ++number;
    // With CRLF line ends the CR would keep "```json" from being recognized.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (inExample) {
      if (!StartsWith(line, "```")) {
        if (!line.empty()) {
          lines.push_back(line);
          numbers.push_back(number);
        }
        continue;
      }
      inExample = false;
      Example example;
      example.name = section + std::to_string(++inSection);
      // Stops before an unpaired last line: three lines give one exchange, and problem is set
      // below.
      for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        example.exchanges.push_back({lines[i], lines[i + 1], numbers[i]});
      }
      if (lines.empty() || lines.size() % 2 != 0) {
        example.problem = "the block ending at line " + std::to_string(number) + " has a request without its answer";
      }
      examples->push_back(example);
      continue;
    }
    if (StartsWith(line, "```")) {
      if (!inOtherBlock && line == "```json") {
        inExample = true;
        lines.clear();
        numbers.clear();
      } else {
        inOtherBlock = !inOtherBlock;
      }
      continue;
    }
    if (!inOtherBlock && StartsWith(line, "#")) {
      section = NameOf(line);
      inSection = 0;
    }
  }
  return true;
}

}  // namespace pageapi
