/*
 * Gives each certificate-store test a clean start and the means to fill and inspect stores. SetUp
 * points the data, machine and registry variables into a fresh folder and then purges leftovers of
 * the test CA; TearDown purges again before that folder is removed. Find and Thumbprints walk a
 * store and identify certificates by the SHA-1 the platform reports, which Find compares with the
 * value in the certificate's facts.
 */
#include "tests/store/certstore/StoreTestSupport.h"

#include <filesystem>
#include <sstream>

#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "tests/support/ChildOutput.h"

namespace store_test {
namespace {

// Removes every certificate the test CA issued (the CA's own included) from
// the stores the tests write to; on Windows those stores outlive the test.
void PurgeTestCertificates() {
  plat::UniqueCertContext ca = CreateContext(Cert("ca"));
  if (!ca) return;  // the PKI is missing: LoadTestCert has said so
  // The name points into ca's context, so ca has to stay alive until the next statement has copied
  // the bytes.
  const plat::CERT_NAME_BLOB& name = ca->pCertInfo->Subject;
  // Matching is by issuer, so the CA's subject is what to look for. A self-signed CA names itself
  // as issuer and goes with the rest.
  testing_support::PurgeIssuedBy(Bytes(name.pbData, name.pbData + name.cbData),
                                 {{CERT_SYSTEM_STORE_CURRENT_USER, u"MY"},
                                  {CERT_SYSTEM_STORE_CURRENT_USER, u"CA"},
                                  {CERT_SYSTEM_STORE_LOCAL_MACHINE, u"CA"},
                                  {CERT_SYSTEM_STORE_LOCAL_MACHINE, u"ROOT"}});
}

}  // namespace

std::string PkiPath(const std::string& file) { return std::string(VARNEL_TEST_PKI_DIR) + "/" + file; }
std::string ProbeProgram() { return VARNEL_STORE_PROBE; }

const TestCert& Cert(const std::string& name) {
  return testing_support::LoadTestCert(VARNEL_TEST_PKI_DIR, name, "make_test_pki.sh");
}

std::string Utf8(const std::u16string& text) { return plat::U16ToUtf8(text); }
std::u16string Utf16(const std::string& text) { return plat::Utf8ToU16(text); }

bool AddCert(plat::HCERTSTORE store, const TestCert& cert, plat::DWORD disposition, plat::UniqueCertContext* added) {
  const plat::CERT_CONTEXT* context = nullptr;
  // Without added, the platform gets a null out-pointer and hands back no context that somebody
  // would have to release.
  bool ok = plat::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, cert.der.data(),
                                                   static_cast<plat::DWORD>(cert.der.size()), disposition,
                                                   added != nullptr ? &context : nullptr) != 0;
  // Runs after a failed add too: added loses whatever it held, and becomes null if the call wrote
  // no context.
  if (added != nullptr) added->reset(context);
  return ok;
}

// A SHA-1 is 20 bytes, so the text has 40 digits; it is empty when the property cannot be read.
std::string Thumbprint(const plat::CERT_CONTEXT* context) {
  plat::BYTE hash[20] = {};
  plat::DWORD size = sizeof hash;
  if (!plat::CertGetCertificateContextProperty(context, CERT_SHA1_HASH_PROP_ID, hash, &size)) return {};
  return ToHex(hash, size);
}

std::vector<std::string> Thumbprints(plat::HCERTSTORE store) {
  std::vector<std::string> out;
  // Each call releases the context passed back to it, so the body must not release c, and a walk
  // that runs to the end leaves nothing to free.
  for (const plat::CERT_CONTEXT* c = nullptr; (c = plat::CertEnumCertificatesInStore(store, c)) != nullptr;) {
    out.push_back(Thumbprint(c));
  }
  return out;
}

plat::UniqueCertContext Find(plat::HCERTSTORE store, const TestCert& cert) {
  // The comparison is on exact text, so the fact must hold upper-case digits without separators,
  // as ToHex writes them.
  const std::string& wanted = cert.Fact("sha1");
  for (const plat::CERT_CONTEXT* c = nullptr; (c = plat::CertEnumCertificatesInStore(store, c)) != nullptr;) {
    if (Thumbprint(c) == wanted) return plat::UniqueCertContext(c);  // the walk's reference becomes the caller's
  }
  return nullptr;
}

std::u16string NameToStr(const plat::CERT_NAME_BLOB& name, plat::DWORD strType) {
  // The first call only measures. The size counts the terminating null, which is why the second
  // call must report the same number.
  plat::DWORD size = plat::CertNameToStrW(X509_ASN_ENCODING, &name, strType, nullptr, 0);
  std::u16string text(size, u'\0');
  plat::DWORD written = plat::CertNameToStrW(X509_ASN_ENCODING, &name, strType, text.data(), size);
  EXPECT_EQ(written, size);
  // Drops the terminating null: a size of 6 leaves 5 characters. The test for 0 keeps the unsigned
  // subtraction from wrapping.
  text.resize(size > 0 ? size - 1 : 0);
  return text;
}

std::string RunProbe(const std::vector<std::string>& args) {
  plat::ChildProcess child;
  if (!child.Start(ProbeProgram(), args)) {
    ADD_FAILURE() << "cannot start " << ProbeProgram();
    return {};
  }
  // A probe that reads its standard input sees the end at once instead of waiting for more.
  child.CloseInput();
  // Read before Wait: a child that fills its output pipe blocks until somebody reads, and would
  // never exit.
  std::string output = testing_support::ReadToEnd(child);
  EXPECT_EQ(child.Wait(), 0) << output;
  return output;
}

void StoreTest::SetUp() {
  folder_ = testing_support::MakeTestFolder("varnel-store-test-");
  std::filesystem::create_directories(folder_ + "/user");
  std::filesystem::create_directories(folder_ + "/machine");
  testing_support::SetEnvironment("VARNEL_DATA_DIR", folder_ + "/user");
  testing_support::SetEnvironment("VARNEL_MACHINE_DATA_DIR", folder_ + "/machine");
  testing_support::SetEnvironment("VARNEL_REGISTRY_DIR", folder_ + "/registry");
  // Comes after the variables are set, so that the purge opens its stores under the same settings
  // as the test.
  PurgeTestCertificates();
}

void StoreTest::TearDown() {
  PurgeTestCertificates();
  std::error_code ignored;
  // The overload with an error code does not throw, so a file that cannot be deleted does not fail
  // the test.
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace store_test
