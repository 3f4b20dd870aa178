#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace testing_support {

std::map<std::string, std::string> ReadFacts(const std::string& path) {
  std::map<std::string, std::string> facts;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto eq = line.find('=');
    // Splits at the first equals sign, so "subject=CN=a" gives the value "CN=a". Lines without one
    // are skipped, and a repeated key keeps its last value.
    if (eq != std::string::npos) facts[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return facts;
}

const std::string& TestCert::Fact(const std::string& key) const {
  // Static, because the caller gets a reference that must outlive this call.
  static const std::string kMissing;
  auto it = facts.find(key);
  if (it == facts.end()) {
    ADD_FAILURE() << name << " has no fact " << key;
    return kMissing;
  }
  return it->second;
}

const TestCert& LoadTestCert(const std::string& folder, const std::string& name, const std::string& script) {
  static std::map<std::string, TestCert> loaded;
  const std::string base = folder + "/" + name;
  auto it = loaded.find(base);
  if (it == loaded.end()) {
    TestCert cert{name, ReadBytes(base + ".der"), ReadFacts(base + ".facts")};
    EXPECT_FALSE(cert.der.empty()) << "run " << script << " first: " << base << ".der is missing";
    // A missing certificate is stored too, so its failure is reported on the first load only.
    // References into the map stay valid as more certificates are added.
    it = loaded.emplace(base, std::move(cert)).first;
  }
  return it->second;
}

std::string MakeTestFolder(const std::string& prefix) {
  static std::atomic<int> counter{0};
  // Tests run side by side in processes of their own, and those of one
  // program share their prefixes: a folder counts only if this call made
  // it, so that no two tests ever share one (and one's clean-up the other's).
  for (;;) {
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (prefix + std::to_string(stamp) + "-" + std::to_string(counter++));
    if (std::filesystem::create_directory(folder)) return folder.string();
  }
}

}  // namespace testing_support
