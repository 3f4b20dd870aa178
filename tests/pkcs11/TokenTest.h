#pragma once
// The module tests' fixture: fresh stores of the user and the machine for
// each test, a root and a user certificate with its key in our provider,
// the module loaded as a browser loads it (dlopen, C_GetFunctionList), and
// the command-line judges (pkcs11-tool, openssl).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkcs11/Pkcs11.h"
#include "platform/Types.h"
#include "tests/pkcs11/Fixture.h"

namespace pkcs11_test {

using pkcs11_fixture::Bytes;

// The module, loaded for the life of the object.
class LoadedModule {
 public:
  LoadedModule();
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  CK_FUNCTION_LIST* operator->() const { return functions_; }
  CK_FUNCTION_LIST* get() const { return functions_; }

 private:
  void* handle_ = nullptr;
  CK_FUNCTION_LIST* functions_ = nullptr;
};

struct ProgramRun {
  int exitCode = -1;
  std::string output;  // standard output and standard error
};
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = {});
std::string ModulePath();
std::string Pkcs11Tool();
std::string Openssl();

Bytes UlongBytes(CK_ULONG value);
std::string Hex(const Bytes& bytes);

// One user certificate with its key in a container of our providers.
struct UserCert {
  pkcs11_fixture::Key key;
  Bytes der;
  std::string provider;
  std::string container;
  plat::DWORD keySpec = 0;
};

class TokenTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A user certificate issued by the test root, its key imported into a
  // new container, placed in the MY store.
  UserCert AddUser(const std::string& commonName, plat::DWORD keySpec, const std::string& provider);
  // Runs the store tool over the commands (tab-separated fields); a test
  // failure unless every command succeeds.
  void Place(const std::vector<std::vector<std::string>>& commands);
  // A file in the test's folder holding the bytes.
  std::string FileOf(const std::string& name, const Bytes& bytes) const;
  std::string Scratch(const std::string& name) const { return folder_ + "/" + name; }
  void WriteFile(const std::string& path, const Bytes& bytes) const;
  Bytes ReadFile(const std::string& path) const;

  // In an open session of the loaded module.
  std::vector<CK_OBJECT_HANDLE> Find(std::vector<CK_ATTRIBUTE> tmpl) const;
  Bytes Attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, CK_RV* rv = nullptr) const;
  CK_OBJECT_HANDLE PrivateKeyOf(const UserCert& user) const;

  static CK_ATTRIBUTE Attr(CK_ATTRIBUTE_TYPE type, const Bytes& value) {
    return CK_ATTRIBUTE{type, const_cast<std::uint8_t*>(value.data()), value.size()};
  }

  void OpenModule();  // loads, initializes and opens a session; finalized by TearDown

  std::string folder_;
  pkcs11_fixture::Key rootKey_;
  Bytes rootDer_;
  UserCert user_;
  std::unique_ptr<LoadedModule> module_;
  CK_SESSION_HANDLE session_ = 0;
  long nextSerial_ = 100;
};

}  // namespace pkcs11_test
