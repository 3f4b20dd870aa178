#include "tests/store/certstore/StoreTestSupport.h"

#include <filesystem>
#include <sstream>

#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "tests/store/certstore/TestEnvironment.h"

namespace store_test {
namespace {

// Removes every certificate the test CA issued (the CA's own included) from
// the stores the tests write to; on Windows those stores outlive the test.
void PurgeTestCertificates() {
  plat::UniqueCertContext ca = CreateContext(Cert("ca"));
  const plat::CERT_NAME_BLOB& name = ca->pCertInfo->Subject;
  const std::pair<plat::DWORD, const char16_t*> stores[] = {{CERT_SYSTEM_STORE_CURRENT_USER, u"MY"},
                                                            {CERT_SYSTEM_STORE_CURRENT_USER, u"CA"},
                                                            {CERT_SYSTEM_STORE_LOCAL_MACHINE, u"CA"},
                                                            {CERT_SYSTEM_STORE_LOCAL_MACHINE, u"ROOT"}};
  for (const auto& [location, storeName] : stores) {
    plat::UniqueCertStore store = OpenSystemStore(location, storeName);
    if (!store) continue;
    std::vector<const plat::CERT_CONTEXT*> doomed;
    for (const plat::CERT_CONTEXT* c = nullptr; (c = plat::CertEnumCertificatesInStore(store.get(), c)) != nullptr;) {
      const plat::CERT_NAME_BLOB& issuer = c->pCertInfo->Issuer;
      if (issuer.cbData == name.cbData && std::equal(issuer.pbData, issuer.pbData + issuer.cbData, name.pbData)) {
        doomed.push_back(plat::CertDuplicateCertificateContext(c));
      }
    }
    for (const plat::CERT_CONTEXT* c : doomed) plat::CertDeleteCertificateFromStore(c);
  }
}

}  // namespace

std::string PkiPath(const std::string& file) { return std::string(VARNEL_TEST_PKI_DIR) + "/" + file; }
std::string ProbeProgram() { return VARNEL_STORE_PROBE; }

const TestCert& Cert(const std::string& name) {
  return testing_support::LoadTestCert(VARNEL_TEST_PKI_DIR, name, "make_test_pki.sh");
}

std::string Hex(const plat::BYTE* pb, std::size_t cb) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < cb; ++i) {
    out.push_back(kDigits[pb[i] >> 4]);
    out.push_back(kDigits[pb[i] & 0xF]);
  }
  return out;
}

std::string Utf8(const std::u16string& text) { return plat::U16ToUtf8(text); }
std::u16string Utf16(const std::string& text) { return plat::Utf8ToU16(text); }

plat::UniqueCertStore OpenSystemStore(plat::DWORD location, const char16_t* name, plat::DWORD flags) {
  return plat::UniqueCertStore(plat::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                   location | flags, name));
}

plat::UniqueCertContext CreateContext(const TestCert& cert) {
  return plat::UniqueCertContext(plat::CertCreateCertificateContext(
      X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, cert.der.data(), static_cast<plat::DWORD>(cert.der.size())));
}

bool AddCert(plat::HCERTSTORE store, const TestCert& cert, plat::DWORD disposition, plat::UniqueCertContext* added) {
  const plat::CERT_CONTEXT* context = nullptr;
  bool ok = plat::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, cert.der.data(),
                                                   static_cast<plat::DWORD>(cert.der.size()), disposition,
                                                   added != nullptr ? &context : nullptr) != 0;
  if (added != nullptr) added->reset(context);
  return ok;
}

std::string Thumbprint(const plat::CERT_CONTEXT* context) {
  plat::BYTE hash[20] = {};
  plat::DWORD size = sizeof hash;
  if (!plat::CertGetCertificateContextProperty(context, CERT_SHA1_HASH_PROP_ID, hash, &size)) return {};
  return Hex(hash, size);
}

std::vector<std::string> Thumbprints(plat::HCERTSTORE store) {
  std::vector<std::string> out;
  for (const plat::CERT_CONTEXT* c = nullptr; (c = plat::CertEnumCertificatesInStore(store, c)) != nullptr;) {
    out.push_back(Thumbprint(c));
  }
  return out;
}

plat::UniqueCertContext Find(plat::HCERTSTORE store, const TestCert& cert) {
  const std::string& wanted = cert.Fact("sha1");
  for (const plat::CERT_CONTEXT* c = nullptr; (c = plat::CertEnumCertificatesInStore(store, c)) != nullptr;) {
    if (Thumbprint(c) == wanted) return plat::UniqueCertContext(c);  // the walk's reference becomes the caller's
  }
  return nullptr;
}

std::u16string NameToStr(const plat::CERT_NAME_BLOB& name, plat::DWORD strType) {
  plat::DWORD size = plat::CertNameToStrW(X509_ASN_ENCODING, &name, strType, nullptr, 0);
  std::u16string text(size, u'\0');
  plat::DWORD written = plat::CertNameToStrW(X509_ASN_ENCODING, &name, strType, text.data(), size);
  EXPECT_EQ(written, size);
  text.resize(size > 0 ? size - 1 : 0);
  return text;
}

std::string RunProbe(const std::vector<std::string>& args) {
  plat::ChildProcess child;
  if (!child.Start(ProbeProgram(), args)) {
    ADD_FAILURE() << "cannot start " << ProbeProgram();
    return {};
  }
  child.CloseInput();
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = child.ReadExactly(buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  EXPECT_EQ(child.Wait(), 0) << output;
  return output;
}

void StoreTest::SetUp() {
  folder_ = testing_support::MakeTestFolder("varnel-store-test-");
  std::filesystem::create_directories(folder_ + "/user");
  std::filesystem::create_directories(folder_ + "/machine");
  SetEnvironment("VARNEL_DATA_DIR", folder_ + "/user");
  SetEnvironment("VARNEL_MACHINE_DATA_DIR", folder_ + "/machine");
  PurgeTestCertificates();
}

void StoreTest::TearDown() {
  PurgeTestCertificates();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace store_test
