#pragma once
// The examples of a document: every ```json block is one session with the
// host, its lines alternating between what the page sends and what the
// host answers.
#include <string>
#include <vector>

namespace pageapi {

struct Exchange {
  std::string request;
  std::string answer;
  int line = 0;  // the request's line in the document
};

struct Example {
  std::string name;     // the heading above it, in letters and digits, and its number
  std::vector<Exchange> exchanges;
  std::string problem;  // why the block is not a proper example; empty when it is
};

// The examples of the document at path; false when it cannot be read.
bool ReadExamples(const std::string& path, std::vector<Example>* examples);

}  // namespace pageapi
