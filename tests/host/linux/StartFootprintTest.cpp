// What the real host touches while it serves the requests a page sends
// first: the version and the two settings neither load the library of the
// backends nor read the key store or OpenSSL's configuration, so a host
// start that serves only them costs none of that. The library, the key-store
// folder and OpenSSL's configuration file are watched with inotify while the
// host runs; a request for a key, which needs all three, shows that the
// watch sees them.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/HostSession.h"
#include "tests/support/TestFiles.h"

namespace host_linux_test {
namespace {

namespace fs = std::filesystem;

const std::string kGetVersion = R"({"function":"ZUVO_GetVersion","params":[]})";
const std::string kSetProvider =
    R"({"function":"ZUVO_SetCSPInfo","params":[256,"Varnel SM2 Software Cryptographic Provider"]})";
const std::string kSetAlgorithm = R"({"function":"ZUVO_SetKeyAlgorithm","params":["SM2"]})";
const std::string kRequest = R"({"function":"ZUVO_PKCS10CertRequisition","params":["CN=Footprint",1,0]})";

struct Touched {
  bool library = false;
  bool keyStore = false;
  bool openSslConfig = false;
};

// A copy of the program and its backends library in folder, at the same
// places relative to each other: other tests' hosts load the build's library
// while this one runs. The copy's path; empty when it cannot be made.
std::string CopyProgram(const std::string& folder, std::string* pLibrary) {
  const fs::path program = testing_support::HostProgram();
  const fs::path library = VARNEL_DEFERRED_LIBRARY_FILE;
  const fs::path copy = fs::path(folder) / "program" / "bin" / program.filename();
  *pLibrary = (copy.parent_path() / fs::relative(library, program.parent_path())).lexically_normal().string();
  std::error_code ec;
  fs::create_directories(copy.parent_path(), ec);
  fs::create_directories(fs::path(*pLibrary).parent_path(), ec);
  fs::copy_file(program, copy, ec);
  if (!ec) fs::copy_file(library, *pLibrary, ec);
  return ec ? std::string() : copy.string();
}

// An inotify descriptor watching the library, the key-store folder and the
// configuration file.
class Watch {
 public:
  Watch(const std::string& library, const std::string& folder, const std::string& file)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    library_ = ::inotify_add_watch(fd_, library.c_str(), IN_OPEN);
    folder_ = ::inotify_add_watch(fd_, folder.c_str(), IN_ALL_EVENTS);
    file_ = ::inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~Watch() { ::close(fd_); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  bool Ready() const { return fd_ >= 0 && library_ >= 0 && folder_ >= 0 && file_ >= 0; }
  // Which of the two saw an event since the watch began.
  Touched Seen() const {
    Touched t;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->wd == library_) t.library = true;
        if (e->wd == folder_) t.keyStore = true;
        if (e->wd == file_) t.openSslConfig = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return t;
  }

 private:
  int fd_;
  int library_ = -1;
  int folder_ = -1;
  int file_ = -1;
};

struct Case {
  const char* name;
  std::vector<std::string> requests;
  bool touches;
};

TEST(StartFootprint, VersionAndSettingsLoadNoBackendAndTouchNoStore) {
  const Case cases[] = {
      {"version", {kGetVersion}, false},
      {"provider", {kSetProvider}, false},
      {"algorithm", {kSetAlgorithm}, false},
      {"all three", {kGetVersion, kSetProvider, kSetAlgorithm}, false},
      {"a key request after them", {kSetProvider, kSetAlgorithm, kRequest}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = testing_support::MakeTestFolder("varnel-footprint-");
    const std::string data = folder + "/data";
    const std::string config = folder + "/openssl.cnf";
    ASSERT_TRUE(fs::create_directory(data));
    ASSERT_EQ(::chmod(data.c_str(), 0700), 0);
    std::ofstream(config) << "# read by OpenSSL when it loads its configuration\n";
    std::string library;
    const std::string program = CopyProgram(folder, &library);
    ASSERT_NE(program, "");
    {
      Watch watch(library, data, config);
      ASSERT_TRUE(watch.Ready());
      testing_support::HostSession host(
          "/usr/bin/env", {"VARNEL_DATA_DIR=" + data, "VARNEL_MACHINE_DATA_DIR=" + folder + "/machine",
                           "VARNEL_REGISTRY_DIR=" + folder + "/hive", "OPENSSL_CONF=" + config, program});
      ASSERT_TRUE(host.started());
      for (const std::string& request : c.requests) {
        EXPECT_NE(host.Call(request).find("\"errorcode\":0"), std::string::npos) << request;
      }
      host.CloseInput();
      EXPECT_EQ(host.Wait(), 0);
      Touched t = watch.Seen();
      EXPECT_EQ(t.library, c.touches);
      EXPECT_EQ(t.keyStore, c.touches);
      EXPECT_EQ(t.openSslConfig, c.touches);
    }
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace host_linux_test
