/*
 * Drives one headless browser with the test extension, from an empty work folder to the end of its
 * processes. Prepare lays out the folders and derives the extension id, Register passes that id to
 * the registration tool, and Start brings up the page server before the browser, whose command
 * line needs the server's URL. Run then hands steps to that server. The registration tool and the
 * browser get the same Environment, so both look for host manifests and stores in the same folders
 * of the run.
 */
#include "tests/browsers/linux/BrowserRun.h"

#include <cjson/cJSON.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/FileContents.h"

namespace browsers {
namespace fs = std::filesystem;
using testing_support::ReadText;
namespace {

// An empty path counts as not installed, the same as one that may not be executed.
bool IsExecutable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

// The name serves twice: as the folder of the manifest that Prepare copies and as the --browser
// value that Register passes.
const char* FamilyFolder(BrowserKind kind) { return kind == BrowserKind::Firefox ? "firefox" : "chromium"; }

// Chromium's id for an extension with a "key": the first 128 bits of the
// SHA-256 of the DER public key, each hex digit 0-f written as a letter a-p.
std::string ChromiumIdFromKey(const std::string& base64) {
  // Four base64 characters give at most three bytes, so a buffer as long as the text has room.
  std::string der(base64.size(), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(der.data()),
                          reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
  // Covers malformed text (-1) and empty text (0); Prepare turns the empty id into a failure.
  if (n <= 0) return "";
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t size = static_cast<std::size_t>(n);
  // Each '=' stands for one byte that is not in the key and would change the hash: "QUI=" is
  // counted as 3 bytes, and 2 are left.
  for (auto it = base64.rbegin(); it != base64.rend() && *it == '='; ++it) --size;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestSize = 0;
  if (EVP_Digest(der.data(), size, digest, &digestSize, EVP_sha256(), nullptr) != 1) return "";
  std::string id;
  // Sixteen bytes become 32 letters, high half first: 0x3f gives 'd', then 'p'.
  for (unsigned int i = 0; i < 16; ++i) {
    id.push_back(static_cast<char>('a' + (digest[i] >> 4)));
    id.push_back(static_cast<char>('a' + (digest[i] & 0xF)));
  }
  return id;
}

// The extension id its manifest fixes: Chromium's from "key", Firefox's gecko id.
std::string ExtensionIdOf(BrowserKind kind, const std::string& manifest) {
  // Text that is not JSON gives a null root. The cJSON lookups and cJSON_Delete accept null, so
  // the id simply stays empty.
  cJSON* root = cJSON_Parse(manifest.c_str());
  std::string id;
  if (kind == BrowserKind::Chromium) {
    const cJSON* key = cJSON_GetObjectItemCaseSensitive(root, "key");
    if (cJSON_IsString(key)) id = ChromiumIdFromKey(key->valuestring);
  } else {
    const cJSON* gecko =
        cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "browser_specific_settings"), "gecko");
    const cJSON* geckoId = cJSON_GetObjectItemCaseSensitive(gecko, "id");
    if (cJSON_IsString(geckoId)) id = geckoId->valuestring;
  }
  // The strings found belong to the tree, so the id had to be copied out before this.
  cJSON_Delete(root);
  return id;
}

}  // namespace

BrowserRun::BrowserRun(BrowserKind kind, BuildPaths paths, std::string workDir)
    : kind_(kind), paths_(std::move(paths)), workDir_(std::move(workDir)) {}

// Stop comes first because a running browser still uses its temporary folder. The work folder is
// left, so that the caller can keep its logs. The error_code form keeps a failed removal from
// throwing out of the destructor.
BrowserRun::~BrowserRun() {
  Stop();
  std::error_code ec;
  if (!tmpDir_.empty()) fs::remove_all(tmpDir_, ec);
}

// Firefox needs two programs, itself and web-ext, which loads the extension into it. This can be
// asked before Prepare, as it touches no folder of the run.
std::string BrowserRun::Unavailable() const {
  if (kind_ == BrowserKind::Chromium) {
    return IsExecutable(paths_.chromium) ? "" : "Chromium is not installed (" + paths_.chromium + ")";
  }
  if (!IsExecutable(paths_.firefox)) return "Firefox is not installed (" + paths_.firefox + ")";
  return IsExecutable(paths_.webExt) ? "" : "web-ext was not installed by the build (" + paths_.webExt + ")";
}

// Must run before Register and Start: it deletes the whole work folder, and both need the
// extension id and folders it sets up.
bool BrowserRun::Prepare(std::string* pWhy) {
  std::error_code ec;
  fs::remove_all(workDir_, ec);
  // The browser puts sockets in its temporary folder, and a socket path holds at
  // most 107 bytes: a folder under a deep build tree would be too long.
  if (tmpDir_.empty()) {
    // mkdtemp writes the name it chose over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/varnel-browser-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      *pWhy = "cannot create a temporary folder under /tmp";
      return false;
    }
    tmpDir_ = pattern;
  }
  for (const char* d : {"home", "config", "cache", "data", "extension", "varnel"}) {
    // The first call also creates the work folder itself, where the two log files go.
    fs::create_directories(Dir(d), ec);
    if (ec) {
      *pWhy = "cannot create " + Dir(d);
      return false;
    }
  }
  const std::string source = paths_.sourceDir + "/extension/";
  const std::string files[] = {"background.js", "content.js", std::string(FamilyFolder(kind_)) + "/manifest.json"};
  for (const std::string& file : files) {
    fs::copy_file(source + file, Dir("extension") + "/" + fs::path(file).filename().string(), ec);
    if (ec) {
      *pWhy = "cannot copy " + source + file;
      return false;
    }
  }
  // Read from the copy that the browser will load, so the registered id and the loaded extension
  // cannot differ.
  extensionId_ = ExtensionIdOf(kind_, ReadText(Dir("extension") + "/manifest.json"));
  if (extensionId_.empty()) *pWhy = "the test extension's manifest fixes no id";
  return !extensionId_.empty();
}

// The list starts from nothing instead of from this process's environment, so the user's own
// settings stay out. It is complete only after Prepare, which sets tmpDir_.
std::vector<std::string> BrowserRun::Environment() const {
  std::vector<std::string> env = {
      "HOME=" + Dir("home"), "XDG_CONFIG_HOME=" + Dir("config"), "XDG_CACHE_HOME=" + Dir("cache"),
      "XDG_DATA_HOME=" + Dir("data"), "TMPDIR=" + tmpDir_, "LANG=C.UTF-8",
      // The host inherits these: its keys and stores stay inside the run.
      "VARNEL_DATA_DIR=" + Dir("varnel") + "/user", "VARNEL_MACHINE_DATA_DIR=" + Dir("varnel") + "/machine",
      "VARNEL_REGISTRY_DIR=" + Dir("varnel") + "/registry",
      // web-ext would otherwise look for a newer version of itself.
      "NO_UPDATE_NOTIFIER=1"};
  // PATH and the sanitizers' options are passed on as they are; a variable that is not set is left
  // out, not passed empty.
  for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

// Needs the id from Prepare, and blocks for up to 20 seconds while the tool runs. The tool's
// output goes into the reason for a failure.
bool BrowserRun::Register(const std::string& name, const std::string& host, std::string* pWhy) {
  std::vector<std::string> argv = {paths_.registerTool,
                                   "install",
                                   "--host",
                                   host,
                                   "--name",
                                   name,
                                   "--browser",
                                   FamilyFolder(kind_),
                                   kind_ == BrowserKind::Firefox ? "--firefox-extension" : "--chrome-extension",
                                   extensionId_};
  Program tool;
  int exitCode = -1;
  if (!tool.Start(argv, Environment(), Dir("register.log")) || !tool.Wait(std::chrono::seconds(20), &exitCode) ||
      exitCode != 0) {
    *pWhy = "varnel-register failed: " + ReadText(Dir("register.log"));
    return false;
  }
  return true;
}

// Firefox is started by web-ext, which takes the extension as its source folder; Chromium loads
// the same folder through its own switches.
std::vector<std::string> BrowserRun::BrowserCommand(const std::string& url) const {
  if (kind_ == BrowserKind::Firefox) {
    // Firefox rounds an extension's performance.now() to whole milliseconds
    // unless told otherwise; the benchmark reads the extension's timings.
    return {paths_.webExt,  "run",        "--source-dir", Dir("extension"),
            "--firefox",    paths_.firefox, "--no-input", "--no-reload",
            "--arg=--headless", "--pref=privacy.reduceTimerPrecision=false", "--start-url", url};
  }
  // Chromium reads per-user host manifests from <user-data-dir>/NativeMessagingHosts,
  // which is where varnel-register puts them for XDG_CONFIG_HOME.
  std::vector<std::string> argv = {paths_.chromium,
                                   "--user-data-dir=" + Dir("config") + "/chromium",
                                   "--headless=new",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--load-extension=" + Dir("extension"),
                                   "--disable-extensions-except=" + Dir("extension")};
  // Chromium refuses to run as root with its sandbox.
  if (::geteuid() == 0) argv.push_back("--no-sandbox");
  argv.push_back(url);
  return argv;
}

// A failure leaves whatever was already started running; Stop or the destructor ends it.
bool BrowserRun::Start(std::chrono::milliseconds limit, std::string* pWhy) {
  server_ = std::make_unique<TestServer>(ReadText(paths_.sourceDir + "/page/index.html"));
  if (!server_->Start()) {
    *pWhy = "cannot listen on 127.0.0.1";
    return false;
  }
  if (!browser_.Start(BrowserCommand(server_->Url()), Environment(), Dir("browser.log"))) {
    *pWhy = "cannot start the browser";
    return false;
  }
  if (!server_->WaitReady(limit)) {
    *pWhy = "the test extension did not report within the time limit; browser output:\n" + LogTail();
    return false;
  }
  return true;
}

// Without a server, that is before Start, the answer is the same nullopt as after a time limit.
std::optional<std::string> BrowserRun::Run(const std::string& step, std::chrono::milliseconds limit) {
  if (!server_) return std::nullopt;
  return server_->Run(step, limit);
}

// The destructor calls this however far the run got, so there may be no server yet.
void BrowserRun::Stop() {
  browser_.Stop();
  if (server_) server_->Stop();
  EndDescendants();
}

// Cuts by bytes: of a log of 10000 bytes, those from offset 6000 on are returned.
std::string BrowserRun::LogTail() const {
  std::string log = ReadText(Dir("browser.log"));
  return log.size() > 4000 ? log.substr(log.size() - 4000) : log;
}

}  // namespace browsers
