#pragma once
// Shared pieces of the request tests: byte helpers and a fixture that gives
// every test a fresh key store and settings hive of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Environment.h"
#include "platform/Text.h"
#include "platform/Types.h"
#include "store/Misc.h"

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

inline std::string ToHex(const Bytes& b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (plat::BYTE v : b) {
    s.push_back(digits[v >> 4]);
    s.push_back(digits[v & 0xF]);
  }
  return s;
}

// A fresh key store (VARNEL_DATA_DIR) and settings hive (VARNEL_REGISTRY_DIR)
// for each test; they only matter where the program keeps its own.
class FreshStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::u16string guid;
    ASSERT_EQ(CreateGUIDStr(guid), 0);
    root_ = std::filesystem::temp_directory_path() / ("varnel-request-test-" + plat::U16ToUtf8(guid.substr(1, 8)));
    std::filesystem::create_directories(root_ / "keys");
    std::filesystem::create_directories(root_ / "registry");
    ASSERT_TRUE(plat::SetEnvironmentValue("VARNEL_DATA_DIR", (root_ / "keys").string().c_str()));
    ASSERT_TRUE(plat::SetEnvironmentValue("VARNEL_REGISTRY_DIR", (root_ / "registry").string().c_str()));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::filesystem::path root_;
};

}  // namespace request_test
