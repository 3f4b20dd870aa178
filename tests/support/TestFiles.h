#pragma once
// The files the tests share: the certificates a test PKI script made with
// the openssl command line and what openssl says about them, and fresh
// folders for a test's data.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/FileContents.h"
#include "tests/support/Hex.h"

namespace testing_support {

// The "key=value" lines of a file (CR LF line ends read as LF).
std::map<std::string, std::string> ReadFacts(const std::string& path);

struct TestCert {
  std::string name;
  std::vector<std::uint8_t> der;
  std::map<std::string, std::string> facts;  // from <name>.facts
  // The fact's value; a test failure and an empty text when it is missing.
  const std::string& Fact(const std::string& key) const;
};
// <folder>/<name>.der and <name>.facts, read once; a test failure naming
// the script that makes them when the certificate is missing.
const TestCert& LoadTestCert(const std::string& folder, const std::string& name, const std::string& script);

// Makes a folder of its own for one test below the temporary folder, its
// name starting with prefix; its path.
std::string MakeTestFolder(const std::string& prefix);

}  // namespace testing_support
