#pragma once
// What the install-mode tests share: the certificates of make_chain_pki.sh
// and the retired demo certificates, the machine's trusted roots as registry
// entries, the demo chain as the program's own documents hold it, and a
// fixture that gives every test fresh machine and user folders (on Windows,
// where the stores are the prefix's own, it clears what the tests and the
// install mode leave behind).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/CertStore.h"
#include "platform/CertStoreConstants.h"
#include "tests/support/TestCertStores.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace chain_test {

using Bytes = std::vector<plat::BYTE>;
using testing_support::kUnderWine;
using testing_support::TestCert;

inline constexpr char16_t kRootList[] = u"SOFTWARE\\Microsoft\\SystemCertificates\\ROOT\\Certificates";

// ca, inter, inter_expired, inter_future, serial255, serialneg (serial -1),
// nokeyusage, oldroot (an expired root), and look-alikes of the first
// retired RSA intermediate with other serials: lookalike01, lookalike02,
// lookalike0102, lookalike010001.
const TestCert& Cert(const std::string& name);
// The retired demo certificates: rsa-retired-ca1 ... (see tests/chain/retired).
const TestCert& Retired(const std::string& name);
std::string PkiFolder();

// A property blob: a SHA-1 entry (3), then the certificate (32).
Bytes RootBlob(const Bytes& der);
// Writes the blob as the machine's trusted root named by thumbprint.
void WriteRoot(const std::string& thumbprint, const Bytes& blob);
// The names of the subkeys of the machine's root list, upper-cased.
std::set<std::string> RootEntries();
// The blob of one entry; empty when there is none.
Bytes ReadRootBlob(const std::string& thumbprint);

// Runs the real varnel -i (which writes nothing to its standard output);
// its exit code.
int RunInstallMode();

// SHA-1 thumbprints (upper-case hex) of a system store's certificates.
std::set<std::string> Thumbprints(plat::DWORD location, const char16_t* name);
std::string Thumbprint(const plat::CERT_CONTEXT* context);
bool AddToStore(plat::DWORD location, const char16_t* name, const Bytes& der);

// The demo chain of a document compiled into the program (208 ... 211):
// the thumbprints of its roots (their entry points) and of its bundle's
// certificates, the self-signed ones apart.
struct DemoChain {
  std::set<std::string> roots;
  std::set<std::string> intermediates;
  std::set<std::string> selfSigned;
};
DemoChain LoadDemoChain(plat::WORD resourceId);

// Fresh folders for the machine, the user and the registry; the root list
// key exists, as on every machine.
class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
};

}  // namespace chain_test
