// varnel-register on Windows: the manifests beside the host and the
// browsers' registry keys under HKCU or HKLM naming them.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/Registry.h"
#include "platform/Text.h"
#include "tests/browsers/RegisterTool.h"

namespace register_test {
namespace {

namespace fs = std::filesystem;

constexpr char kId[] = "hchcnhnckelhobhhggicilackdegocjn";

// A name of its own, so the test never touches a real registration.
std::string TestHostName() {
  // The clock count is cut to at most nine digits, for example 12345678901234 gives 678901234.
  // Each scope in the test asks for a new name.
  return "com.zuvo.varnel_test" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000000);
}

// The key's default value; nullopt when the key or the value is missing.
std::optional<std::u16string> DefaultValue(plat::HKEY root, const std::u16string& key) {
  plat::RegKey h;
  if (plat::RegOpenKeyExW(root, key.c_str(), 0, plat::KEY_READ_, h.put()) != 0) return std::nullopt;
  char16_t buffer[1024] = {};
  plat::DWORD type = 0;
  // One character of the buffer is held back from the call, so the zero-filled array still ends
  // the string when the stored data has no terminator. A value of more than 1023 characters makes
  // the query fail and reads as missing, as does any type other than REG_SZ.
  plat::DWORD size = sizeof buffer - sizeof(char16_t);
  if (plat::RegQueryValueExW(h.get(), nullptr, &type, reinterpret_cast<plat::BYTE*>(buffer), &size) != 0 ||
      type != plat::REG_SZ_) {
    return std::nullopt;
  }
  return std::u16string(buffer);
}

struct BrowserKey {
  const char16_t* key;
  const char* manifestSuffix;
};
// The first three keys share one .chromium.json manifest and only Mozilla has its own. Chrome must
// stay at index 0, because the test checks kKeys[0] after uninstalling Chrome alone.
const BrowserKey kKeys[] = {
    {u"Software\\Google\\Chrome\\NativeMessagingHosts\\", ".chromium.json"},
    {u"Software\\Chromium\\NativeMessagingHosts\\", ".chromium.json"},
    {u"Software\\Microsoft\\Edge\\NativeMessagingHosts\\", ".chromium.json"},
    {u"Software\\Mozilla\\NativeMessagingHosts\\", ".firefox.json"},
};

// For each scope this installs for all four keys, removes Chrome alone, then removes the rest. The
// steps build on each other: the shared manifest must outlive Chrome's key and vanish only with
// the last browser that uses it. The system scope writes under HKLM, so the account running it
// needs the right to do so.
TEST(RegisterLayout, RegistryKeysNameTheManifestsBesideTheHost) {
  struct Case {
    const char* scope;
    std::vector<std::string> scopeArgs;
    plat::HKEY root;
  };
  const Case cases[] = {{"user", {}, plat::HKeyCurrentUser()}, {"system", {"--system"}, plat::HKeyLocalMachine()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scope);
    ScratchDir scratch(std::string("windows-") + c.scope);
    const fs::path host = scratch.Host("varnel.exe");
    const std::string name = TestHostName();
    // Takes the arguments by value and appends the name and the scope, so that install and both
    // uninstalls address the same registration.
    auto with = [&](std::vector<std::string> args) {
      args.insert(args.end(), {"--name", name});
      args.insert(args.end(), c.scopeArgs.begin(), c.scopeArgs.end());
      return args;
    };
    ToolRun run = RunRegister(with({"install", "--host", host.string(), "--chrome-extension", kId,
                                    "--firefox-extension", "bank@example.invalid"}));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const BrowserKey& k : kKeys) {
      // The key texts end in a backslash, so appending the host name gives the complete subkey
      // path.
      std::optional<std::u16string> value = DefaultValue(c.root, k.key + plat::Utf8ToU16(name));
      ASSERT_TRUE(value.has_value()) << plat::U16ToUtf8(k.key);
      EXPECT_EQ(fs::path(*value), host.parent_path() / (name + k.manifestSuffix));
      // The quotes are part of the search, so the name has to appear as a whole JSON string and
      // not only inside a longer one.
      EXPECT_NE(testing_support::ReadText(fs::path(*value)).find("\"" + name + "\""), std::string::npos);
    }

    // Chromium and Edge still read the manifest that Chrome shared with them.
    ASSERT_EQ(RunRegister(with({"uninstall", "--browser", "chrome"})).exitCode, 0);
    EXPECT_FALSE(DefaultValue(c.root, kKeys[0].key + plat::Utf8ToU16(name)).has_value());
    EXPECT_TRUE(fs::exists(host.parent_path() / (name + ".chromium.json")));

    // Without --browser the uninstall covers what is left, so every key and both manifests must be
    // gone.
    ASSERT_EQ(RunRegister(with({"uninstall"})).exitCode, 0);
    for (const BrowserKey& k : kKeys) EXPECT_FALSE(DefaultValue(c.root, k.key + plat::Utf8ToU16(name)).has_value());
    EXPECT_FALSE(fs::exists(host.parent_path() / (name + ".chromium.json")));
    EXPECT_FALSE(fs::exists(host.parent_path() / (name + ".firefox.json")));
  }
}

}  // namespace
}  // namespace register_test
