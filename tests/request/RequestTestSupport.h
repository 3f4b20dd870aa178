#pragma once
// Shared pieces of the request tests: byte helpers and a fixture that gives
// every test a fresh key store and settings hive of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Misc.h"
#include "platform/Environment.h"
#include "platform/Text.h"
#include "platform/Types.h"
#include "tests/support/Hex.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace request_test {

using Bytes = std::vector<plat::BYTE>;

inline Bytes ToBytes(const std::unique_ptr<plat::BYTE[]>& pb, plat::DWORD cb) { return Bytes(pb.get(), pb.get() + cb); }

inline Bytes Hex(const char* text) {
  Bytes out;
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (const char* p = text; *p != 0;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out.push_back(static_cast<plat::BYTE>(nibble(p[0]) << 4 | nibble(p[1])));
    p += 2;
  }
  return out;
}

using testing_support::ToHex;  // upper case

// A fresh key store (VARNEL_DATA_DIR) and settings hive (VARNEL_REGISTRY_DIR)
// for each test; they only matter where the program keeps its own.
class FreshStore : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing_support::MakeTestFolder("varnel-request-test-");
    std::filesystem::create_directories(root_ / "keys");
    std::filesystem::create_directories(root_ / "registry");
    testing_support::SetEnvironment("VARNEL_DATA_DIR", (root_ / "keys").string());
    testing_support::SetEnvironment("VARNEL_REGISTRY_DIR", (root_ / "registry").string());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::filesystem::path root_;
};

}  // namespace request_test
