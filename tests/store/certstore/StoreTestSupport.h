#pragma once
// What the certificate-store tests share: the certificates made by
// make_test_pki.sh with what openssl says about them, store helpers, and a
// fixture that gives every test fresh store folders and leaves no test
// certificate behind in the platform's stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CertStore.h"
#include "platform/CertStoreConstants.h"
#include "tests/support/TestCertStores.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace store_test {

using Bytes = std::vector<plat::BYTE>;

using testing_support::kUnderWine;  // Wine's crypt32 stands behind the platform layer
using testing_support::TestCert;

// ca, user (comma in a value, serial a0000001), second, nokey (no
// extensions but basic constraints), expired, attributes (every labelled
// attribute plus two the platform has no label for), quoting, multivalued,
// email (no name attribute for display, an e-mail alternative name), eckey,
// teletex (a Latin-1 Teletex string).
const TestCert& Cert(const std::string& name);
using testing_support::ReadBytes;
std::string PkiPath(const std::string& file);
std::string ProbeProgram();

using testing_support::FromHex;
using testing_support::ToHex;
std::string Utf8(const std::u16string& text);
std::u16string Utf16(const std::string& text);

using testing_support::CreateContext;
using testing_support::OpenSystemStore;
bool AddCert(plat::HCERTSTORE store, const TestCert& cert, plat::DWORD disposition,
             plat::UniqueCertContext* added = nullptr);
// SHA-1 thumbprints (upper-case hex) of the store's certificates, in enumeration order.
std::vector<std::string> Thumbprints(plat::HCERTSTORE store);
std::string Thumbprint(const plat::CERT_CONTEXT* context);
// The store's context for a test certificate; null when absent.
plat::UniqueCertContext Find(plat::HCERTSTORE store, const TestCert& cert);
std::u16string NameToStr(const plat::CERT_NAME_BLOB& name, plat::DWORD strType);

// Runs the probe program with args; its standard output.
std::string RunProbe(const std::vector<std::string>& args);

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  std::string folder_;
};

}  // namespace store_test
