// varnel-register on Linux: the browsers' own folders, per user and system-wide.
#include <gtest/gtest.h>

#include "tests/browsers/RegisterTool.h"

namespace register_test {
namespace {

namespace fs = std::filesystem;

// Passed as the Chrome extension id on each install in these tests.
constexpr char kId[] = "hchcnhnckelhobhhggicilackdegocjn";

const std::vector<std::string> kIdArgs = {"--chrome-extension", kId, "--firefox-extension", "bank@example.invalid"};

// head is taken by value, so the shared tail in kIdArgs stays unchanged from one call to the next.
std::vector<std::string> Args(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// With present true each path must be a regular file; with false none may be. A failure prints the
// full path.
void ExpectFiles(const fs::path& base, const std::vector<std::string>& files, bool present) {
  for (const auto& f : files) EXPECT_EQ(fs::is_regular_file(base / f), present) << (base / f);
}

// Runs install, status and uninstall twice, with and without XDG_CONFIG_HOME. The variable moves
// the files of the three Chromium-type browsers, while Firefox's file stays below HOME in both
// runs.
TEST(RegisterLayout, UserScopeUsesTheConfigFolderAndMozillaFolder) {
  ScratchDir scratch("user");
  const std::string host = scratch.Host("varnel").string();
  const fs::path home = scratch.path() / "home";
  const std::vector<std::string> underConfig = {"google-chrome/NativeMessagingHosts/com.zuvo.varnel.json",
                                                "chromium/NativeMessagingHosts/com.zuvo.varnel.json",
                                                "microsoft-edge/NativeMessagingHosts/com.zuvo.varnel.json"};
  const std::string firefox = ".mozilla/native-messaging-hosts/com.zuvo.varnel.json";
  // A named string, because the case table keeps only a pointer into it.
  const std::string xdg = (scratch.path() / "xdg").string();
  struct Case {
    const char* what;
    const char* xdgConfigHome;
    fs::path config;
  };
  // config is the folder where the files must turn up: the variable's value when set, otherwise
  // .config below home.
  const Case cases[] = {{"XDG_CONFIG_HOME set", xdg.c_str(), xdg},
                        {"XDG_CONFIG_HOME unset", nullptr, home / ".config"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnvironmentFor env({{"HOME", home.c_str()}, {"XDG_CONFIG_HOME", c.xdgConfigHome}});
    ToolRun run = RunRegister(Args({"install", "--host", host}, kIdArgs));
    // Stops the test here, since the checks below mean nothing after a failed install.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ExpectFiles(c.config, underConfig, true);
    ExpectFiles(home, {firefox}, true);
    EXPECT_EQ(RunRegister({"status"}).exitCode, 0);

    // Uninstall is given no ids or host, and must still find all four files.
    ASSERT_EQ(RunRegister({"uninstall"}).exitCode, 0);
    ExpectFiles(c.config, underConfig, false);
    ExpectFiles(home, {firefox}, false);
  }
}

// Installs into a staging folder as a package build would, checks the four system-wide manifests
// below it, and removes them again.
TEST(RegisterLayout, SystemScopeStagedBelowARoot) {
  ScratchDir scratch("system");
  const fs::path root = scratch.path() / "stage";
  // Called for the file it leaves at bin/varnel, which is copied into the stage below.
  scratch.Host("varnel");
  fs::create_directories(root / "usr/bin");
  fs::copy_file(scratch.path() / "bin/varnel", root / "usr/bin/varnel");
  const std::vector<std::string> files = {"etc/opt/chrome/native-messaging-hosts/com.zuvo.varnel.json",
                                          "etc/chromium/native-messaging-hosts/com.zuvo.varnel.json",
                                          "etc/opt/edge/native-messaging-hosts/com.zuvo.varnel.json",
                                          "usr/lib/mozilla/native-messaging-hosts/com.zuvo.varnel.json"};

  // --root says where to write, --host what to write: the program lies at stage/usr/bin/varnel but
  // is named /usr/bin/varnel.
  ToolRun run =
      RunRegister(Args({"install", "--system", "--root", root.string(), "--host", "/usr/bin/varnel"}, kIdArgs));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ExpectFiles(root, files, true);
  // The manifests name the host where the package will put it, not the staging folder.
  EXPECT_NE(testing_support::ReadText(root / files[0]).find("\"/usr/bin/varnel\""), std::string::npos);

  // Needs the same --root as the install, or it would look in the machine's own folders.
  ASSERT_EQ(RunRegister({"uninstall", "--system", "--root", root.string()}).exitCode, 0);
  ExpectFiles(root, files, false);
}

}  // namespace
}  // namespace register_test
