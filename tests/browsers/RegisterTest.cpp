// varnel-register as a program: the manifest it writes, and what it refuses.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include "core/Buffers.h"
#include "tests/browsers/RegisterTool.h"

namespace register_test {
namespace {

namespace fs = std::filesystem;

// Both ids have the form the tool accepts for Chromium: 32 letters from a to p. The malformed ids
// further down are this first one with its last letter taken off, and that again with a z in
// front.
constexpr char kIdA[] = "hchcnhnckelhobhhggicilackdegocjn";
constexpr char kIdB[] = "abcdefghijklmnopabcdefghijklmnop";

// A missing key arrives as null and gives an empty list, and an item that is no string leaves a
// marker, so either one fails the comparison with the expected ids instead of being passed over.
std::vector<std::string> Strings(const cJSON* array) {
  std::vector<std::string> out;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, array) out.emplace_back(cJSON_IsString(item) ? item->valuestring : "(not a string)");
  return out;
}

// idArgs is what goes on the command line, allowed what must come out in the manifest under
// allowedKey.
struct ManifestCase {
  const char* browser;
  std::vector<std::string> idArgs;
  const char* allowedKey;
  std::vector<std::string> allowed;
};

// Chromium ids may be given bare or as a full origin, and both end up as an origin; Firefox ids
// are written as given.
TEST(RegisterTool, ManifestNamesTheHostAndAdmitsOnlyTheGivenExtensions) {
  const ManifestCase cases[] = {
      {"chromium",
       {"--chrome-extension", kIdA, "--chrome-extension", std::string("chrome-extension://") + kIdB + "/"},
       "allowed_origins",
       {std::string("chrome-extension://") + kIdA + "/", std::string("chrome-extension://") + kIdB + "/"}},
      {"firefox",
       {"--firefox-extension", "bank@example.invalid", "--firefox-extension", "{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}"},
       "allowed_extensions",
       {"bank@example.invalid", "{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}"}},
  };
  for (const ManifestCase& c : cases) {
    SCOPED_TRACE(c.browser);
    ScratchDir scratch(std::string("manifest-") + c.browser);
    fs::path host = scratch.Host("varnel");
    // The hosts folder is not made beforehand, so install has to create it.
    std::vector<std::string> args = {
        "install", "--host", host.string(), "--browser", c.browser, "--dir", (scratch.path() / "hosts").string()};
    args.insert(args.end(), c.idArgs.begin(), c.idArgs.end());
    ToolRun run = RunRegister(args);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    // No --name was given, so the file name and the name inside it are the tool's default.
    JsonPtr manifest(cJSON_Parse(testing_support::ReadText(scratch.path() / "hosts" / "com.zuvo.varnel.json").c_str()));
    ASSERT_TRUE(manifest);
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(manifest.get(), "name")), "com.zuvo.varnel");
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(manifest.get(), "type")), "stdio");
    EXPECT_EQ(fs::path(cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(manifest.get(), "path"))), host);
    EXPECT_EQ(Strings(cJSON_GetObjectItemCaseSensitive(manifest.get(), c.allowedKey)), c.allowed);
  }
}

TEST(RegisterTool, StatusFollowsInstallAndUninstall) {
  ScratchDir scratch("status");
  const std::string dir = (scratch.path() / "hosts").string();
  const std::string host = scratch.Host("varnel").string();
  const std::vector<std::string> where = {"--browser", "chrome", "--dir", dir, "--name", "org.example.bank_host"};
  // Takes its arguments by value and appends the same browser, folder and name to every command,
  // so status and uninstall look at the manifest that install wrote.
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), where.begin(), where.end());
    return args;
  };
  // Status answers 1 when there is no usable registration: nothing installed yet here, later a
  // missing host file, and at the end after uninstall.
  EXPECT_EQ(RunRegister(with({"status"})).exitCode, 1);
  ASSERT_EQ(RunRegister(with({"install", "--host", host, "--chrome-extension", kIdA})).exitCode, 0);
  ToolRun status = RunRegister(with({"status"}));
  EXPECT_EQ(status.exitCode, 0) << status.output;
  EXPECT_NE(status.output.find(std::string("allows chrome-extension://") + kIdA + "/"), std::string::npos)
      << status.output;

  // A host that went away shows up as such.
  fs::remove(host);
  EXPECT_EQ(RunRegister(with({"status"})).exitCode, 1);

  // Uninstall gets no --host and must work although the host file is already gone.
  ASSERT_EQ(RunRegister(with({"uninstall"})).exitCode, 0);
  EXPECT_FALSE(fs::exists(fs::path(dir) / "org.example.bank_host.json"));
  EXPECT_EQ(RunRegister(with({"status"})).exitCode, 1);
}

// The project's test extension (tests/browsers/extension) has a public key:
// anyone can load an unpacked copy under its id. status says so wherever a
// manifest admits it, and only there.
TEST(RegisterTool, StatusMarksThePublicTestExtension) {
  struct Case {
    const char* browser;
    std::vector<std::string> idArgs;
    bool test;
  };
  const Case cases[] = {
      {"chromium", {"--chrome-extension", kIdA}, true},
      {"chromium", {"--chrome-extension", kIdB}, false},
      {"firefox", {"--firefox-extension", "varnel-test@extensions.invalid"}, true},
      {"firefox", {"--firefox-extension", "bank@example.invalid"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.browser) + " " + c.idArgs.back());
    ScratchDir scratch(std::string("test-extension-") + c.browser);
    const std::string dir = (scratch.path() / "hosts").string();
    std::vector<std::string> install = {"install", "--host", scratch.Host("varnel").string(), "--browser", c.browser,
                                        "--dir", dir};
    install.insert(install.end(), c.idArgs.begin(), c.idArgs.end());
    ASSERT_EQ(RunRegister(install).exitCode, 0);
    ToolRun status = RunRegister({"status", "--browser", c.browser, "--dir", dir});
    EXPECT_EQ(status.exitCode, 0) << status.output;
    EXPECT_EQ(status.output.find("test extension, whose key is public") != std::string::npos, c.test) << status.output;
  }
}

TEST(RegisterTool, RefusesWhatNoBrowserWouldAccept) {
  ScratchDir scratch("refuse");
  const std::string host = scratch.Host("varnel").string();
  const std::string dir = (scratch.path() / "hosts").string();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
  };
  // 2 answers a command line that is wrong in itself, 1 a well-formed one whose host file is
  // missing. Each install row has a single thing wrong with it, so its exit code can have only
  // that cause.
  const Case cases[] = {
      {"no extension id", {"install", "--host", host, "--dir", dir}, 2},
      {"short Chrome id",
       {"install", "--host", host, "--dir", dir, "--chrome-extension", "hchcnhnckelhobhhggicilackdegocj"},
       2},
      {"Chrome id with letters past p",
       {"install", "--host", host, "--dir", dir, "--chrome-extension", "zhchcnhnckelhobhhggicilackdegocj"},
       2},
      {"origin without the trailing slash",
       {"install", "--host", host, "--dir", dir, "--chrome-extension", std::string("chrome-extension://") + kIdA},
       2},
      {"Firefox id that is neither address nor GUID",
       {"install", "--host", host, "--dir", dir, "--firefox-extension", "bank"},
       2},
      {"upper-case host name",
       {"install", "--host", host, "--dir", dir, "--chrome-extension", kIdA, "--name", "Com.Bank"},
       2},
      {"host name with an empty part",
       {"install", "--host", host, "--dir", dir, "--chrome-extension", kIdA, "--name", "com..bank"},
       2},
      {"browser without an id",
       {"install", "--host", host, "--dir", dir, "--chrome-extension", kIdA, "--browser", "firefox"},
       2},
      {"two manifest families in one folder",
       {"install", "--host", host, "--dir", dir, "--chrome-extension", kIdA, "--firefox-extension",
        "bank@example.invalid"},
       2},
      {"unknown browser",
       {"install", "--host", host, "--dir", dir, "--chrome-extension", kIdA, "--browser", "opera"},
       2},
      {"no host", {"install", "--dir", dir, "--chrome-extension", kIdA}, 2},
      {"host that does not exist",
       {"install", "--host", (scratch.path() / "none").string(), "--dir", dir, "--chrome-extension", kIdA},
       1},
      {"unknown command", {"register"}, 2},
  };
  for (const Case& c : cases) {
    // A tool that could not be started leaves -1 in exitCode, which matches neither 1 nor 2.
    ToolRun run = RunRegister(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.output;
  }
  // The test itself never makes this folder, so its existence would mean that some refused install
  // got as far as writing.
  EXPECT_FALSE(fs::exists(dir)) << "a refused install wrote nothing";
}

}  // namespace
}  // namespace register_test
