/*
 * Issues test certificates by running a shell script on the authority's folder and reading back
 * the files it leaves. Sign and Encrypt each take a new case folder, write the request into it and
 * hand the script an output prefix; the results are that prefix with endings such as .der and
 * .serial. Run judges success by the prefix's .done file, and outside Wine by the exit code as
 * well.
 */
#include "tests/support/TestAuthority.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Process.h"
#include "tests/support/ChildOutput.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestEnvironment.h"

namespace testing_support {
namespace {

// The path as the script sees it: under Wine without the drive of the
// host's root and with forward slashes.
std::string UnixPath(std::string path) {
  // Wine shows the host's root as drive Z:, so "Z:\tmp\a" becomes "/tmp/a" after both steps.
  if (kUnderWine && path.size() >= 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') path.erase(0, 2);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace

const TestAuthority& TheTestAuthority() {
  static const TestAuthority authority(VARNEL_TEST_AUTHORITY_DIR);
  return authority;
}

std::vector<std::uint8_t> TestAuthority::RootDer() const { return ReadBytes(folder_ + "/ca.der"); }

std::string TestAuthority::NewCase() const {
  static std::atomic<int> counter{0};
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test there is no test info, and the folder is named "case".
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "case";
  for (char& c : name) {
    // Parameterized tests have slashes in their names, which would make nested folders:
    // "Inst/Suite.Name/0" becomes "Inst_Suite.Name_0".
    if (c == '/') c = '_';
  }
  // The counter gives a test that asks for several certificates a folder for each, so no .done
  // file of an earlier run is taken for a new one.
  std::string dir = folder_ + "/cases/" + name + "." + std::to_string(++counter);
  std::filesystem::create_directories(dir);
  return dir;
}

bool TestAuthority::Run(const std::vector<std::string>& args, const std::string& out) const {
  std::vector<std::string> all = {VARNEL_TEST_AUTHORITY_SCRIPT, UnixPath(folder_)};
  all.insert(all.end(), args.begin(), args.end());
  plat::ChildProcess child;
  if (!child.Start(kUnderWine ? "Z:/bin/bash" : "/bin/bash", all)) {
    ADD_FAILURE() << "cannot start the test authority";
    return false;
  }
  child.CloseInput();
  // The output is thrown away, but it has to be read: a full pipe would stop the script before it
  // finishes.
  ReadToEnd(child);
  const int code = child.Wait();
  // Wine neither waits for a Unix program nor gives its exit code: the
  // script's last file tells when it is done.
  for (int waited = 0; kUnderWine && !std::filesystem::exists(out + ".done") && waited < 600; ++waited) {
    // 600 rounds of 100 ms give the script about a minute; outside Wine the loop body does not
    // run.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const bool done = std::filesystem::exists(out + ".done") && (kUnderWine || code == 0);
  EXPECT_TRUE(done) << "test_ca.sh " << args.front() << " failed";
  return done;
}

bool TestAuthority::Sign(const std::string& requestText, const std::string& subject, Issued* issued) const {
  const std::string dir = NewCase();
  // The temporary stream closes at the end of this statement, so the request is complete on disk
  // before the script starts.
  std::ofstream(dir + "/request.txt", std::ios::binary) << requestText;
  // The request and output paths go to the script in Unix form, while Run looks for the marker
  // under this process's own form of the path. On failure issued is left as it was.
  if (!Run({"sign", UnixPath(dir + "/request.txt"), subject, UnixPath(dir + "/sign")}, dir + "/sign")) return false;
  issued->certificate = ReadText(dir + "/sign.b64");
  issued->der = ReadBytes(dir + "/sign.der");
  issued->serial = ReadText(dir + "/sign.serial");
  return !issued->der.empty();
}

bool TestAuthority::Encrypt(const std::string& requestText, const std::string& subject, int bits, Issued* issued,
                            const std::vector<std::string>& options) const {
  const std::string dir = NewCase();
  std::ofstream(dir + "/request.txt", std::ios::binary) << requestText;
  std::vector<std::string> args = {"encrypt", UnixPath(dir + "/request.txt"), subject, std::to_string(bits),
                                   UnixPath(dir + "/encrypt")};
  // Options follow the five fixed arguments, so the output prefix keeps its position.
  args.insert(args.end(), options.begin(), options.end());
  if (!Run(args, dir + "/encrypt")) return false;
  issued->certificate = ReadText(dir + "/encrypt.b64");
  issued->der = ReadBytes(dir + "/encrypt.der");
  issued->serial = ReadText(dir + "/encrypt.serial");
  issued->envelope = ReadText(dir + "/encrypt.envelope");
  // Only some runs leave a probe; without one these four fields are not touched.
  if (std::filesystem::exists(dir + "/encrypt.probe")) {
    issued->probe = ReadBytes(dir + "/encrypt.probe");
    issued->probeEncrypted = ReadBytes(dir + "/encrypt.probe.enc");
    issued->sessionKey = ReadBytes(dir + "/encrypt.session");
    issued->privateKey = ReadBytes(dir + "/encrypt.private.der");
  }
  // ReadBytes and ReadText give empty results for missing files, so this also catches a script
  // that finished without writing them.
  return !issued->der.empty() && !issued->envelope.empty();
}

}  // namespace testing_support
