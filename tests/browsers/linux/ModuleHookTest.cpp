// The module registered for the user at the first certificate installation:
// a program in an installed layout (bin/ beside varnel-register, the module in
// <libdir>/pkcs11) registers it once, not again once done, and not at all
// when the setting in our registry hive says no.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/BrowserModule.h"
#include "platform/Registry.h"
#include "tests/browsers/RegisterTool.h"

namespace register_test {
namespace {

namespace fs = std::filesystem;

class ModuleHook : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/modutil", X_OK) != 0) GTEST_SKIP() << "modutil is not installed (libnss3-tools)";
    bin_ = scratch_.path() / "prefix/bin";
    fs::create_directories(bin_);
    fs::copy_file(VARNEL_REGISTER_PROGRAM, bin_ / "varnel-register");
    fs::copy_file(VARNEL_MODULE_HOOK_PROBE, bin_ / "probe");
    module_ = (bin_ / VARNEL_MODULE_FROM_BINDIR / "libvarnel-pkcs11.so").lexically_normal();
    fs::create_directories(module_.parent_path());
    fs::copy_file(VARNEL_TEST_PKCS11_MODULE, module_);
  }

  // The probe's exit code, run as the user whose home and hive are below scratch.
  int RunProbe(const fs::path& program) {
    plat::ChildProcess probe;
    if (!probe.Start(program.string(), {})) return -1;
    probe.CloseInput();
    EXPECT_EQ(testing_support::ReadToEnd(probe), "") << "nothing may reach the host's output";
    return probe.Wait();
  }

  bool DatabaseLists(const fs::path& library) {
    return testing_support::ReadText(db_ / "pkcs11.txt").find("library=" + library.string() + "\n") != std::string::npos;
  }

  void SetDword(const char16_t* name, plat::DWORD value) {
    plat::RegKey key;
    ASSERT_EQ(plat::RegCreateKeyExW(plat::HKeyCurrentUser(), plat::kBrowserModuleKey, plat::KEY_ALL_ACCESS_, key.put(),
                                    nullptr),
              0);
    ASSERT_EQ(plat::RegSetValueExW(key.get(), name, plat::REG_DWORD_, reinterpret_cast<const plat::BYTE*>(&value),
                                   sizeof value),
              0);
  }

  ScratchDir scratch_{"hook"};
  const fs::path home_ = scratch_.path() / "home";
  const std::string registry_ = (scratch_.path() / "registry").string();
  const fs::path db_ = home_ / ".local/share/pki/nssdb";
  EnvironmentFor env_{{"HOME", home_.c_str()},
                      {"XDG_DATA_HOME", nullptr},
                      {"XDG_CONFIG_HOME", nullptr},
                      {"VARNEL_REGISTRY_DIR", registry_.c_str()}};
  fs::path bin_;
  fs::path module_;
};

TEST_F(ModuleHook, RegistersOnceForTheUser) {
  ASSERT_EQ(RunProbe(bin_ / "probe"), 0);
  EXPECT_TRUE(DatabaseLists(module_)) << testing_support::ReadText(db_ / "pkcs11.txt");
  EXPECT_TRUE(fs::is_regular_file(home_ / ".config/pkcs11/modules/varnel.module"));

  // Taken out again by hand: a later installation leaves that decision alone.
  ASSERT_EQ(RunRegister({"uninstall", "--browser", "chromium"}).exitCode, 0);
  ASSERT_FALSE(DatabaseLists(module_));
  ASSERT_EQ(RunProbe(bin_ / "probe"), 0);
  EXPECT_FALSE(DatabaseLists(module_));
}

TEST_F(ModuleHook, SettingTurnsItOff) {
  SetDword(plat::kRegisterBrowserModuleValue, 0);
  ASSERT_EQ(RunProbe(bin_ / "probe"), 0);
  EXPECT_FALSE(fs::exists(db_));
  // Any other value leaves it on.
  SetDword(plat::kRegisterBrowserModuleValue, 1);
  ASSERT_EQ(RunProbe(bin_ / "probe"), 0);
  EXPECT_TRUE(DatabaseLists(module_));
}

TEST_F(ModuleHook, ProgramWithoutAnInstalledModuleRegistersNothing) {
  fs::remove(module_);
  EXPECT_NE(RunProbe(bin_ / "probe"), 0);
  EXPECT_FALSE(fs::exists(db_));
  // Once the module is there, the next installation registers it: nothing was marked done.
  fs::copy_file(VARNEL_TEST_PKCS11_MODULE, module_);
  ASSERT_EQ(RunProbe(bin_ / "probe"), 0);
  EXPECT_TRUE(DatabaseLists(module_));
}

}  // namespace
}  // namespace register_test
