/*
 * Drives the module through its C function list and the outside programs through child processes.
 * SetUp points the data variables at a fresh folder before anything is placed, then has the store
 * tool add a root and one user. Loading is left to OpenModule, which a test calls before Find,
 * Attribute or PrivateKeyOf, since these use its session. TearDown undoes this in reverse:
 * finalize, unload, delete the folder.
 */
#include "tests/pkcs11/TokenTest.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/CryptConstants.h"
#include "platform/Text.h"
#include "tests/support/ChildOutput.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace pkcs11_test {

// A constructor cannot return a failure, so a failed load or a missing symbol records a test
// failure and leaves functions_ null, which OpenModule and TearDown check.
LoadedModule::LoadedModule() {
  handle_ = dlopen(VARNEL_TEST_PKCS11_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    ADD_FAILURE() << dlerror();
    return;
  }
  auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(handle_, "C_GetFunctionList"));
  if (getList == nullptr || getList(&functions_) != CKR_OK) ADD_FAILURE() << "no function list";
}

LoadedModule::~LoadedModule() {
  // The function list belongs to the library, so no call through it may follow this.
  if (handle_ != nullptr) dlclose(handle_);
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
  // The shell joins standard error to the output the test reads.
  std::vector<std::string> shellArgs{"-c", "exec \"$0\" \"$@\" 2>&1", program};
  // The program becomes $0 and these become $@, both quoted, so arguments with spaces arrive
  // whole. Because of exec the exit code is the program's own.
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  plat::ChildProcess child;
  ProgramRun run;
  // A failed start keeps exit code -1 and empty output.
  if (!child.Start("/bin/sh", shellArgs)) return run;
  if (!input.empty()) child.WriteAll(input.data(), input.size());
  // Without the end of input, a program that reads to the end, such as the store tool, would wait
  // forever.
  child.CloseInput();
  // Output is drained before the wait, since a child blocked on a full pipe would never exit.
  run.output = testing_support::ReadToEnd(child);
  run.exitCode = child.Wait();
  return run;
}

std::string ModulePath() { return VARNEL_TEST_PKCS11_MODULE; }
std::string Pkcs11Tool() { return VARNEL_TEST_PKCS11_TOOL; }
std::string Openssl() { return VARNEL_TEST_OPENSSL; }

// Keeps the machine's own byte order and width, the form in which PKCS#11 passes CK_ULONG
// attributes such as CKA_CLASS.
Bytes UlongBytes(CK_ULONG value) {
  Bytes bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

std::string Hex(const Bytes& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    // High half first: 0x3f gives "3f", and 0x0a keeps its leading zero.
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

void TokenTest::SetUp() {
  folder_ = testing_support::MakeTestFolder("varnel-pkcs11-");
  testing_support::SetEnvironment("VARNEL_DATA_DIR", folder_ + "/user");
  testing_support::SetEnvironment("VARNEL_MACHINE_DATA_DIR", folder_ + "/machine");
  testing_support::SetEnvironment("VARNEL_REGISTRY_DIR", folder_ + "/registry");
  rootKey_ = pkcs11_fixture::NewRsaKey(2048);
  ASSERT_TRUE(rootKey_);
  // The same name and key stand for subject and issuer, which makes the root self-signed.
  rootDer_ = pkcs11_fixture::IssueCertificate("Varnel Test Root", rootKey_.get(), "Varnel Test Root", rootKey_.get(),
                                              1, true);
  ASSERT_FALSE(rootDer_.empty());
  Place({{"add-root", FileOf("root.der", rootDer_)}});
  // Comes after the root, whose key signs this certificate.
  user_ = AddUser("Test User One", AT_KEYEXCHANGE, plat::U16ToUtf8(MS_ENHANCED_PROV_W));
}

void TokenTest::TearDown() {
  // module_ is null in a test that never called OpenModule, and its list is null when loading
  // failed.
  if (module_ && module_->get() != nullptr) {
    EXPECT_EQ((*module_)->C_Finalize(nullptr), CKR_OK);
  }
  module_.reset();
  // With an error code, remove_all reports a failed cleanup here instead of throwing.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

// The common name also names the container and both files, so it must be new within a test: "Test
// User One" gives "p11-Test User One".
UserCert TokenTest::AddUser(const std::string& commonName, plat::DWORD keySpec, const std::string& provider) {
  UserCert user;
  user.key = pkcs11_fixture::NewRsaKey(2048);
  user.der = pkcs11_fixture::IssueCertificate(commonName, user.key.get(), "Varnel Test Root", rootKey_.get(),
                                              nextSerial_++, false);
  user.provider = provider;
  user.container = "p11-" + commonName;
  user.keySpec = keySpec;
  std::string pem = pkcs11_fixture::PrivateKeyPem(user.key.get());
  std::string spec = std::to_string(keySpec);
  // The key goes first: the tool stops at the first failure, so no certificate is added for a key
  // that was not imported.
  Place({{"import-key", provider, user.container, spec, FileOf(user.container + ".pem", Bytes(pem.begin(), pem.end()))},
         {"add-user", FileOf(user.container + ".der", user.der), provider, user.container, spec}});
  return user;
}

void TokenTest::Place(const std::vector<std::vector<std::string>>& commands) {
  std::string input;
  for (const std::vector<std::string>& fields : commands) {
    // Fields {"add-root", "x"} become "add-root", a tab, "x" and a newline, so no field may itself
    // hold a tab or newline.
    for (std::size_t i = 0; i < fields.size(); ++i) input += (i == 0 ? "" : "\t") + fields[i];
    input += "\n";
  }
  ProgramRun run = RunProgram(VARNEL_TEST_STORE_TOOL, {}, input);
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

std::string TokenTest::FileOf(const std::string& name, const Bytes& bytes) const {
  std::string path = Scratch(name);
  WriteFile(path, bytes);
  return path;
}

void TokenTest::WriteFile(const std::string& path, const Bytes& bytes) const {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A fatal assertion returns only from this function, so FileOf still hands back the path after a
  // failed write.
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened reads as empty.
Bytes TokenTest::ReadFile(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TokenTest::OpenModule() {
  module_ = std::make_unique<LoadedModule>();
  ASSERT_NE(module_->get(), nullptr);
  ASSERT_EQ((*module_)->C_Initialize(nullptr), CKR_OK);
  // Without CKF_RW_SESSION the session is read-only.
  ASSERT_EQ((*module_)->C_OpenSession(p11::kSlotId, CKF_SERIAL_SESSION, nullptr, nullptr, &session_), CKR_OK);
}

// The template is a copy because the call wants a writable array, but its pValue pointers still
// refer to the caller's bytes, which must outlive the search.
std::vector<CK_OBJECT_HANDLE> TokenTest::Find(std::vector<CK_ATTRIBUTE> tmpl) const {
  std::vector<CK_OBJECT_HANDLE> found;
  EXPECT_EQ((*module_)->C_FindObjectsInit(session_, tmpl.data(), tmpl.size()), CKR_OK);
  CK_OBJECT_HANDLE batch[7];
  CK_ULONG count = 0;
  // Sixteen matches come as 7, 7 and 2, and then a count of zero ends the loop. An error ends it
  // too.
  while ((*module_)->C_FindObjects(session_, batch, 7, &count) == CKR_OK && count > 0) {
    found.insert(found.end(), batch, batch + count);
  }
  // A search left open would make the next C_FindObjectsInit in this session fail.
  EXPECT_EQ((*module_)->C_FindObjectsFinal(session_), CKR_OK);
  return found;
}

Bytes TokenTest::Attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, CK_RV* rv) const {
  // A null pValue asks only for the length. The second call then fills a buffer of that size, and
  // if the first fails the value stays empty with the code in rv.
  CK_ATTRIBUTE a{type, nullptr, 0};
  CK_RV result = (*module_)->C_GetAttributeValue(session_, object, &a, 1);
  Bytes value;
  if (result == CKR_OK) {
    value.resize(a.ulValueLen);
    a.pValue = value.data();
    result = (*module_)->C_GetAttributeValue(session_, object, &a, 1);
  }
  if (rv != nullptr) *rv = result;
  return value;
}

CK_OBJECT_HANDLE TokenTest::PrivateKeyOf(const UserCert& user) const {
  // Named variables, because Attr stores pointers into them and temporaries would be gone before
  // the search.
  Bytes cls = UlongBytes(CKO_PRIVATE_KEY);
  Bytes id = pkcs11_fixture::KeyIdOf(user.der);
  std::vector<CK_OBJECT_HANDLE> keys = Find({Attr(CKA_CLASS, cls), Attr(CKA_ID, id)});
  EXPECT_EQ(keys.size(), 1u);
  // Any count but one fails the test, yet a handle is still returned: the first match, or the
  // invalid handle when there is none.
  return keys.empty() ? CK_INVALID_HANDLE : keys[0];
}

}  // namespace pkcs11_test
