// varnel-register and the PKCS#11 module on Linux: the NSS database Chromium
// reads, each Firefox profile, Firefox's policy file and p11-kit's module
// file. NSS's own modutil judges what the databases list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Buffers.h"
#include "tests/browsers/RegisterTool.h"

namespace register_test {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadText;

constexpr char kModutil[] = "/usr/bin/modutil";

// What NSS itself says a database loads: `modutil -list`.
std::string ListedByNss(const fs::path& db) {
  plat::ChildProcess modutil;
  // The "sql:" prefix selects NSS's SQLite database format. The text returned on failure holds no
  // "library name:" entry, so NssLoads gives false for it.
  if (!modutil.Start(kModutil, {"-list", "-dbdir", "sql:" + db.string()})) return "(modutil did not start)";
  modutil.CloseInput();
  // Output is read before Wait, because a child blocked on a full pipe would not end.
  std::string out = testing_support::ReadToEnd(modutil);
  modutil.Wait();
  return out;
}

// Searches for the text modutil prints before a module's path, so library must be spelled exactly
// as it was registered.
bool NssLoads(const fs::path& db, const std::string& library) {
  return ListedByNss(db).find("library name: " + library) != std::string::npos;
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  // The mask drops the file type and keeps the permission bits. A path that cannot be read gives
  // 0, which no expected mode here equals.
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Common ground of the module tests: modutil must be there to judge the databases, and the built
// module must exist. Without modutil the tests are skipped, without the module they fail.
class RegisterModule : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kModutil, X_OK) != 0) GTEST_SKIP() << "modutil is not installed (libnss3-tools)";
    ASSERT_TRUE(fs::is_regular_file(module_)) << module_;
  }
  const std::string module_ = VARNEL_TEST_PKCS11_MODULE;
};

// Checks which database is chosen for Chromium: an existing ~/.pki/nssdb wins, then XDG_DATA_HOME,
// then ~/.local/share. Each case goes through install, a repeated install and uninstall in a fresh
// scratch folder.
TEST_F(RegisterModule, ChromiumGetsTheOneDatabaseItReads) {
  struct Case {
    const char* what;
    bool pkiExists;        // ~/.pki/nssdb made before
    bool xdgDataHomeSet;
    const char* expected;  // below the scratch folder
  };
  const Case cases[] = {
      {"~/.pki/nssdb exists", true, true, "home/.pki/nssdb"},
      {"no ~/.pki/nssdb: XDG_DATA_HOME", false, true, "data/pki/nssdb"},
      {"no ~/.pki/nssdb, XDG_DATA_HOME unset", false, false, "home/.local/share/pki/nssdb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch("nssdb");
    const fs::path home = scratch.path() / "home";
    const std::string data = (scratch.path() / "data").string();
    // Must happen before the install, since the presence of this folder decides the choice.
    if (c.pkiExists) fs::create_directories(home / ".pki/nssdb");
    fs::create_directories(home);
    // XDG_CONFIG_HOME is unset as well, so the real user's setting has no part in the result.
    EnvironmentFor env({{"HOME", home.c_str()}, {"XDG_DATA_HOME", c.xdgDataHomeSet ? data.c_str() : nullptr},
                        {"XDG_CONFIG_HOME", nullptr}});
    ToolRun run = RunRegister({"install", "--module", module_, "--browser", "chromium"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const fs::path db = scratch.path() / c.expected;
    EXPECT_TRUE(NssLoads(db, module_)) << ListedByNss(db);
    // Only a folder made by the tool is held to 0700; the one made above has whatever mode the
    // umask gave it.
    if (!c.pkiExists) {
      EXPECT_EQ(ModeOf(db), 0700u);
    }
    // Has meaning only in the cases that began without the folder: there it must still be absent.
    EXPECT_EQ(fs::exists(home / ".pki/nssdb") && !c.pkiExists, false) << "a second database was made";
    EXPECT_EQ(RunRegister({"status", "--module", module_, "--browser", "chromium"}).exitCode, 0);

    // Again: nothing doubles; then gone.
    ASSERT_EQ(RunRegister({"install", "--module", module_, "--browser", "chromium"}).exitCode, 0);
    std::string listed = ListedByNss(db);
    // The first and the last match being at the same position means there is no second entry.
    EXPECT_EQ(listed.find("library name: " + module_), listed.rfind("library name: " + module_)) << listed;
    ASSERT_EQ(RunRegister({"uninstall", "--browser", "chromium"}).exitCode, 0);
    EXPECT_FALSE(NssLoads(db, module_)) << ListedByNss(db);
    // Status answers through its exit code: 0 while the module is registered, 1 once it is gone.
    EXPECT_EQ(RunRegister({"status", "--module", module_, "--browser", "chromium"}).exitCode, 1);
  }
}

// Follows one user install through each place it must reach: two Firefox profiles, the shared NSS
// database and p11-kit's file. It then moves the module to a new path and finally uninstalls.
TEST_F(RegisterModule, UserInstallReachesEveryFirefoxProfileAndP11Kit) {
  ScratchDir scratch("profiles");
  const fs::path home = scratch.path() / "home";
  const fs::path firefox = home / ".mozilla/firefox";
  const fs::path relative = firefox / "abcd1234.default-esr";
  const fs::path absolute = scratch.path() / "elsewhere/profile";
  fs::create_directories(relative);
  fs::create_directories(absolute);
  // The file mixes what the reader must cope with: a section that is no profile, an absolute path,
  // a path relative to this folder, profiles out of numeric order, and a profile whose folder does
  // not exist.
  std::ofstream(firefox / "profiles.ini") << "[Install4F96D1932A9F858E]\nDefault=abcd1234.default-esr\n\n"
                                             "[Profile1]\nName=other\nIsRelative=0\nPath="
                                          << absolute.string()
                                          << "\n\n[Profile0]\nName=default-esr\nIsRelative=1\nPath=abcd1234.default-esr\n"
                                             "Default=1\n\n[Profile2]\nName=gone\nIsRelative=1\nPath=missing\n\n"
                                             "[General]\nStartWithLastProfile=1\nVersion=2\n";
  const std::string config = (scratch.path() / "config").string();
  EnvironmentFor env({{"HOME", home.c_str()}, {"XDG_CONFIG_HOME", config.c_str()}, {"XDG_DATA_HOME", nullptr}});

  ToolRun run = RunRegister({"install", "--module", module_});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (const fs::path& profile : {relative, absolute}) {
    EXPECT_TRUE(NssLoads(profile, module_)) << profile << "\n" << ListedByNss(profile);
  }
  // A listed profile without a folder must be passed over, not created.
  EXPECT_FALSE(fs::exists(firefox / "missing"));
  // With no ~/.pki/nssdb and XDG_DATA_HOME unset, this is the database that applies.
  EXPECT_TRUE(NssLoads(home / ".local/share/pki/nssdb", module_));
  const fs::path p11kit = fs::path(config) / "pkcs11/modules/varnel.module";
  // The line breaks on both sides make sure the entry is a whole line.
  EXPECT_NE(ReadText(p11kit).find("\nmodule: " + module_ + "\n"), std::string::npos) << ReadText(p11kit);
  ToolRun status = RunRegister({"status", "--module", module_});
  EXPECT_EQ(status.exitCode, 0) << status.output;
  EXPECT_NE(status.output.find("profile " + absolute.string()), std::string::npos) << status.output;

  // A module that moved: the registrations follow it.
  const fs::path moved = scratch.path() / "lib/libmoved-pkcs11.so";
  fs::create_directories(moved.parent_path());
  fs::copy_file(module_, moved);
  // The copy exists but the registrations still name the old path, so status must say 1.
  EXPECT_EQ(RunRegister({"status", "--module", moved.string()}).exitCode, 1);
  ASSERT_EQ(RunRegister({"install", "--module", moved.string()}).exitCode, 0);
  // The new path must replace the old one: two entries in one database would fail the second
  // check.
  EXPECT_TRUE(NssLoads(relative, moved.string()));
  EXPECT_FALSE(NssLoads(relative, module_));

  // No --module is given, so the tool must recognise its entries whatever path they hold.
  ASSERT_EQ(RunRegister({"uninstall"}).exitCode, 0);
  for (const fs::path& db : {relative, absolute, home / ".local/share/pki/nssdb"}) {
    EXPECT_FALSE(NssLoads(db, moved.string())) << db;
  }
  EXPECT_FALSE(fs::exists(p11kit));
}

// Every entry install made leaves with uninstall: both databases the Chromium
// family may have read, the profiles of both of Firefox's lists, also when the
// library already left with the package.
TEST_F(RegisterModule, UninstallRemovesEveryEntryItMade) {
  struct Case {
    const char* what;
    bool libraryRemoved;
  };
  const Case cases[] = {{"the library still there", false}, {"the library removed with the package", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch("uninstall");
    const fs::path home = scratch.path() / "home";
    const fs::path config = scratch.path() / "config";
    const fs::path data = scratch.path() / "data";
    const fs::path library = scratch.path() / "lib/libvarnel-pkcs11.so";
    const fs::path profiles[] = {home / ".mozilla/firefox/a.default-esr", config / "mozilla/firefox/b.default-release"};
    for (const fs::path& profile : profiles) {
      fs::create_directories(profile);
      std::ofstream(profile.parent_path() / "profiles.ini")
          << "[Profile0]\nName=default\nIsRelative=1\nPath=" << profile.filename().string() << "\nDefault=1\n";
    }
    fs::create_directories(library.parent_path());
    fs::copy_file(module_, library);
    EnvironmentFor env({{"HOME", home.c_str()}, {"XDG_CONFIG_HOME", config.c_str()}, {"XDG_DATA_HOME", data.c_str()}});
    // The first install before ~/.pki/nssdb appeared, the second after.
    ASSERT_EQ(RunRegister({"install", "--module", library.string()}).exitCode, 0);
    fs::create_directories(home / ".pki/nssdb");
    ToolRun run = RunRegister({"install", "--module", library.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const fs::path dbs[] = {data / "pki/nssdb", home / ".pki/nssdb", profiles[0], profiles[1]};
    for (const fs::path& db : dbs) ASSERT_TRUE(NssLoads(db, library.string())) << db << "\n" << ListedByNss(db);
    if (c.libraryRemoved) fs::remove(library);

    run = RunRegister({"uninstall"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const fs::path& db : dbs) {
      EXPECT_EQ(ListedByNss(db).find(library.string()), std::string::npos) << db << "\n" << ListedByNss(db);
    }
  }
}

// The profile folder Firefox made for profile name below folder; empty when none.
fs::path ProfileNamed(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    if (file.size() > name.size() && file.compare(file.size() - name.size(), name.size(), name) == 0) return entry.path();
  }
  return {};
}

// Firefox chooses where a user's profiles live; it is asked to make one and
// the registration must find it there.
TEST_F(RegisterModule, UserInstallFindsTheProfileFirefoxMadeItself) {
  const std::string firefoxProgram = VARNEL_FIREFOX_PROGRAM;
  if (::access(firefoxProgram.c_str(), X_OK) != 0) GTEST_SKIP() << "Firefox is not installed (" << firefoxProgram << ")";
  struct Case {
    const char* what;
    const char* madeBefore;  // a folder of the home before Firefox starts
    bool xdgConfigHomeSet;
    const char* listedIn;    // where Firefox puts profiles.ini, below the scratch folder
    bool olderProfileToo;    // a ~/.mozilla/firefox profile besides, written afterwards, whose list
                             // names Firefox's profile too
  };
  const Case cases[] = {
      {"new user with an empty ~/.mozilla", "home/.mozilla", false, "home/.config/mozilla/firefox", false},
      {"new user, XDG_CONFIG_HOME set", "home/.mozilla", true, "config/mozilla/firefox", false},
      {"older home with ~/.mozilla/firefox", "home/.mozilla/firefox", false, "home/.mozilla/firefox", false},
      {"profiles in both places", "home", true, "config/mozilla/firefox", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch("firefox-made");
    const fs::path home = scratch.path() / "home";
    fs::create_directories(scratch.path() / c.madeBefore);
    const std::string config = (scratch.path() / "config").string();
    const std::string cache = (scratch.path() / "cache").string();
    EnvironmentFor env({{"HOME", home.c_str()}, {"XDG_CONFIG_HOME", c.xdgConfigHomeSet ? config.c_str() : nullptr},
                        {"XDG_DATA_HOME", nullptr}, {"XDG_CACHE_HOME", cache.c_str()}});
    // -CreateProfile only writes the profile and its list: no window, no network.
    plat::ChildProcess firefox;
    ASSERT_TRUE(firefox.Start(firefoxProgram, {"--headless", "-CreateProfile", "varnel-test"}));
    firefox.CloseInput();
    testing_support::ReadToEnd(firefox);
    ASSERT_EQ(firefox.Wait(), 0);
    const fs::path listedIn = scratch.path() / c.listedIn;
    ASSERT_TRUE(fs::is_regular_file(listedIn / "profiles.ini")) << "Firefox put its profiles elsewhere";
    const fs::path profile = ProfileNamed(listedIn, ".varnel-test");
    ASSERT_FALSE(profile.empty()) << ReadText(listedIn / "profiles.ini");
    const fs::path older = home / ".mozilla/firefox/older";
    if (c.olderProfileToo) {
      fs::create_directories(older);
      std::ofstream(home / ".mozilla/firefox/profiles.ini")
          << "[Profile0]\nName=older\nIsRelative=1\nPath=older\n\n[Profile1]\nName=same\nIsRelative=0\nPath="
          << profile.string() << "\n";
    }

    ToolRun run = RunRegister({"install", "--module", module_, "--browser", "firefox"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(NssLoads(profile, module_)) << run.output << "\n" << ListedByNss(profile);
    if (c.olderProfileToo) {
      EXPECT_TRUE(NssLoads(older, module_)) << run.output;
    }
    // Status names each profile with the list it came from, Firefox's own place first.
    ToolRun status = RunRegister({"status", "--module", module_, "--browser", "firefox"});
    EXPECT_EQ(status.exitCode, 0) << status.output;
    const std::size_t made = status.output.find("profile " + profile.string() + " in " + (listedIn / "profiles.ini").string());
    EXPECT_NE(made, std::string::npos) << status.output;
    EXPECT_EQ(made, status.output.rfind("profile " + profile.string() + " ")) << "listed twice:\n" << status.output;
    if (c.olderProfileToo) {
      const std::size_t second = status.output.find("profile " + older.string() + " in " +
                                                     (home / ".mozilla/firefox/profiles.ini").string());
      EXPECT_NE(second, std::string::npos) << status.output;
      EXPECT_LT(made, second) << status.output;
    }

    ASSERT_EQ(RunRegister({"uninstall", "--browser", "firefox"}).exitCode, 0);
    EXPECT_FALSE(NssLoads(profile, module_)) << ListedByNss(profile);
    EXPECT_EQ(RunRegister({"status", "--module", module_, "--browser", "firefox"}).exitCode, 1);
  }
}

// Installs below a staging root that already has a Firefox policy file. The foreign settings must
// survive both install and uninstall, and a file that cannot be parsed must not be touched.
TEST_F(RegisterModule, SystemInstallEditsFirefoxPolicyAndKeepsTheRest) {
  ScratchDir scratch("policy");
  const fs::path root = scratch.path() / "stage";
  const fs::path policy = root / "etc/firefox/policies/policies.json";
  const fs::path staged = root / "usr/lib/varnel/libvarnel-pkcs11.so";
  fs::create_directories(policy.parent_path());
  fs::create_directories(staged.parent_path());
  // The file lies below root, while the commands name it by the path it has without root. That
  // shorter path is what the policy must hold.
  fs::copy_file(module_, staged);
  // One setting unrelated to modules and one foreign device, to show that neither level is
  // overwritten.
  const std::string existing =
      R"({"policies":{"DisableTelemetry":true,"SecurityDevices":{"Add":{"Other":"/usr/lib/other.so"}}}})";
  std::ofstream(policy) << existing;
  const std::vector<std::string> where = {"--system", "--root", root.string()};
  // Adds the same scope and root to each command, as leaving them out would act on the machine
  // itself.
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), where.begin(), where.end());
    return args;
  };

  ToolRun run = RunRegister(with({"install", "--module", "/usr/lib/varnel/libvarnel-pkcs11.so"}));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // doc owns the tree; the pointers below only look into it and are void once doc is reset.
  JsonPtr doc(cJSON_Parse(ReadText(policy).c_str()));
  const cJSON* policies = cJSON_GetObjectItemCaseSensitive(doc.get(), "policies");
  const cJSON* devices = cJSON_GetObjectItemCaseSensitive(policies, "SecurityDevices");
  const cJSON* add = cJSON_GetObjectItemCaseSensitive(devices, "Add");
  // cJSON's getters take null and return null, so a missing level fails an expectation and does
  // not crash.
  EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(policies, "DisableTelemetry")));
  EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(add, "Other")), "/usr/lib/other.so");
  EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(add, "varnel")),
               "/usr/lib/varnel/libvarnel-pkcs11.so");
  // Passes when the line is found: the comparison with npos must come out false.
  EXPECT_EQ(ReadText(root / "etc/pkcs11/modules/varnel.module").find("module: /usr/lib/varnel/libvarnel-pkcs11.so\n") ==
                std::string::npos,
            false);
  EXPECT_EQ(RunRegister(with({"status", "--module", "/usr/lib/varnel/libvarnel-pkcs11.so", "--browser", "firefox"}))
                .exitCode,
            0);

  // Uninstalling takes ours out of "Add" and into "Delete", which clears the profiles too.
  ASSERT_EQ(RunRegister(with({"uninstall"})).exitCode, 0);
  doc.reset(cJSON_Parse(ReadText(policy).c_str()));
  // Looked up anew, because the reset freed the tree that devices and add pointed into.
  devices = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(doc.get(), "policies"), "SecurityDevices");
  add = cJSON_GetObjectItemCaseSensitive(devices, "Add");
  EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(add, "varnel"), nullptr);
  EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(add, "Other")), "/usr/lib/other.so");
  const cJSON* removed = cJSON_GetObjectItemCaseSensitive(devices, "Delete");
  // An assertion, so that entry 0 exists when it is read next.
  ASSERT_EQ(cJSON_GetArraySize(removed), 1);
  EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetArrayItem(removed, 0)), "varnel");
  EXPECT_FALSE(fs::exists(root / "etc/pkcs11/modules/varnel.module"));

  // A policy file that is not JSON is left as it is.
  std::ofstream(policy, std::ios::trunc) << "{not json";
  // The install must report the failure with 1 and leave the text exactly as it was.
  EXPECT_EQ(RunRegister(with({"install", "--module", "/usr/lib/varnel/libvarnel-pkcs11.so"})).exitCode, 1);
  EXPECT_EQ(ReadText(policy), "{not json");
}

// Two refusals with different codes: 1 for a module file that does not exist, 2 for --module
// together with --dir, although that module exists.
TEST_F(RegisterModule, RefusesAModuleThatIsNotThere) {
  ScratchDir scratch("nomodule");
  const fs::path home = scratch.path() / "home";
  EnvironmentFor env({{"HOME", home.c_str()}, {"XDG_DATA_HOME", nullptr}, {"XDG_CONFIG_HOME", nullptr}});
  EXPECT_EQ(RunRegister({"install", "--module", (scratch.path() / "none.so").string()}).exitCode, 1);
  EXPECT_EQ(RunRegister({"install", "--module", module_, "--dir", scratch.path().string()}).exitCode, 2);
  // The test never makes home itself, so finding it would mean that a refused run had written
  // something.
  EXPECT_FALSE(fs::exists(home));
}

}  // namespace
}  // namespace register_test
