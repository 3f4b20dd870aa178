// `cmake --install` of this build: the programs and the host manifests land
// where a distribution package keeps them, for the prefix and DESTDIR given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/browsers/linux/BrowserTestSetup.h"
#include "tests/browsers/linux/Json.h"
#include "tests/support/FileContents.h"

namespace browsers {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadText;
using namespace std::chrono_literals;

bool IsExecutableFile(const fs::path& p) { return fs::is_regular_file(p) && ::access(p.c_str(), X_OK) == 0; }

// Installs this build with the given extra environment; the installer's output on failure.
std::string Install(const std::string& prefix, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env = extraEnv;
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  std::string log = std::string(VARNEL_BROWSER_TESTS_WORK) + "/install.log";
  fs::create_directories(VARNEL_BROWSER_TESTS_WORK);
  fs::remove(log);
  Program cmake;
  int exitCode = -1;
  if (!cmake.Start({VARNEL_CMAKE_COMMAND, "--install", VARNEL_BUILD_DIR, "--prefix", prefix}, env, log) ||
      !cmake.Wait(120s, &exitCode) || exitCode != 0) {
    return "cmake --install failed:\n" + ReadText(log);
  }
  return "";
}

// Two made-up ids: the manifests must carry whatever the installer is given.
constexpr char kChromeId[] = "abcdefghijklmnopabcdefghijklmnop";
constexpr char kFirefoxId[] = "bank-extension@example.invalid";

void ExpectManifest(const fs::path& file, const char* allowedKey, const std::string& allowed, const std::string& host) {
  SCOPED_TRACE(file.string());
  Json manifest = ParseJson(ReadText(file));
  ASSERT_TRUE(manifest) << "no manifest";
  EXPECT_STREQ(cJSON_GetStringValue(Member(manifest.get(), "name")), "com.zuvo.varnel");
  EXPECT_STREQ(cJSON_GetStringValue(Member(manifest.get(), "type")), "stdio");
  EXPECT_STREQ(cJSON_GetStringValue(Member(manifest.get(), "path")), host.c_str());
  const cJSON* list = Member(manifest.get(), allowedKey);
  ASSERT_EQ(cJSON_GetArraySize(list), 1);
  EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetArrayItem(list, 0)), allowed.c_str());
}

// The installation the browser tests use: no extension ids (empty ones
// override those the build was configured with), so no manifest.
TEST(Install, PrefixGetsThePrograms) {
  const fs::path prefix = VARNEL_INSTALL_PREFIX;
  fs::remove_all(prefix);
  ASSERT_EQ(Install(prefix, {"VARNEL_CHROME_EXTENSION_IDS=", "VARNEL_FIREFOX_EXTENSION_IDS="}), "");
  EXPECT_TRUE(IsExecutableFile(prefix / "bin/varnel"));
  EXPECT_TRUE(IsExecutableFile(prefix / "bin/varnel-register"));
  if (VARNEL_HAS_LUMET) {
    EXPECT_TRUE(fs::is_regular_file(prefix / VARNEL_INSTALL_LIBDIR / "lua/5.1/lumet.so"));
  }
  EXPECT_FALSE(fs::exists(prefix / "etc/chromium/native-messaging-hosts/com.zuvo.varnel.json"));
}

TEST(Install, PackageStagedForUsrGetsTheBrowsersManifests) {
  const fs::path stage = std::string(VARNEL_BROWSER_TESTS_WORK) + "/staged";
  fs::remove_all(stage);
  ASSERT_EQ(Install("/usr", {"DESTDIR=" + stage.string(), std::string("VARNEL_CHROME_EXTENSION_IDS=") + kChromeId,
                             std::string("VARNEL_FIREFOX_EXTENSION_IDS=") + kFirefoxId}),
            "");
  EXPECT_TRUE(IsExecutableFile(stage / "usr/bin/varnel"));
  EXPECT_TRUE(fs::is_regular_file(stage / "usr/share/locale/zh_CN/LC_MESSAGES/varnel.mo"));
  const std::string origin = std::string("chrome-extension://") + kChromeId + "/";
  for (const char* folder : {"etc/opt/chrome/native-messaging-hosts", "etc/chromium/native-messaging-hosts",
                             "etc/opt/edge/native-messaging-hosts"}) {
    ExpectManifest(stage / folder / "com.zuvo.varnel.json", "allowed_origins", origin, "/usr/bin/varnel");
  }
  ExpectManifest(stage / "usr/lib/mozilla/native-messaging-hosts/com.zuvo.varnel.json", "allowed_extensions",
                 kFirefoxId, "/usr/bin/varnel");
  // Packaging tools take the file list from the install manifest.
  std::string listed = ReadText(std::string(VARNEL_BUILD_DIR) + "/install_manifest.txt");
  EXPECT_NE(listed.find(stage.string() + "/usr/lib/mozilla/native-messaging-hosts/com.zuvo.varnel.json"),
            std::string::npos);
  if (!HasFailure()) fs::remove_all(stage);
}

}  // namespace
}  // namespace browsers
