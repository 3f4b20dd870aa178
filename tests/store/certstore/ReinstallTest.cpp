// Installing a certificate that is installed already, as a second
// installation does: it is added with CERT_STORE_ADD_REPLACE_EXISTING and
// then bound to its key. A process killed between the two leaves the old
// binding, one that finishes leaves the new one, and one that binds
// nothing leaves none, as the disposition says. Our own stores only.
#include "platform/CryptConstants.h"
#include "platform/Process.h"
#include "tests/store/certstore/StoreTestSupport.h"

namespace store_test {
namespace {

enum class End { Killed, Bound, Unbound };

struct ReinstallCase {
  const char* what;
  End end;
  const char* binding;  // what the store holds afterwards, as the probe prints it
};

void PrintTo(const ReinstallCase& c, std::ostream* os) { *os << c.what; }

constexpr char kOld[] =
    "container=old-container\nprovider=Microsoft Enhanced Cryptographic Provider v1.0\ntype=1\nflags=0\nspec=2\n";
constexpr char kNew[] =
    "container=new-container\nprovider=Microsoft Enhanced Cryptographic Provider v1.0\ntype=1\nflags=0\nspec=2\n";
constexpr char kNone[] = "error=80092004\n";  // CRYPT_E_NOT_FOUND

class ReinstallTest : public StoreTest, public ::testing::WithParamInterface<ReinstallCase> {};

// Reads the child's output up to and with the line given.
bool ReadLine(plat::ChildProcess& child, const std::string& line, std::string* out) {
  for (char c; out->find(line + "\n") == std::string::npos && child.ReadExactly(&c, 1) == 1;) out->push_back(c);
  return out->find(line + "\n") != std::string::npos;
}

TEST_P(ReinstallTest, LeavesTheOldBindingOrTheNewOne) {
  const TestCert& cert = Cert("user");
  {
    plat::UniqueCertStore my = OpenSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, u"MY");
    plat::UniqueCertContext added;
    ASSERT_TRUE(AddCert(my.get(), cert, CERT_STORE_ADD_REPLACE_EXISTING, &added));
    char16_t container[] = u"old-container";
    char16_t provider[] = u"Microsoft Enhanced Cryptographic Provider v1.0";
    plat::CRYPT_KEY_PROV_INFO info{container, provider, PROV_RSA_FULL, 0, 0, nullptr, AT_SIGNATURE};
    ASSERT_TRUE(plat::CertSetCertificateContextProperty(added.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
  }
  ASSERT_EQ(RunProbe({"keyprov", cert.Fact("sha1")}), kOld);

  const ReinstallCase& c = GetParam();
  plat::ChildProcess installer;
  ASSERT_TRUE(installer.Start(ProbeProgram(), {"reinstall", PkiPath("user.der"),
                                               c.end == End::Unbound ? "-" : "new-container"}));
  std::string out;
  ASSERT_TRUE(ReadLine(installer, "added", &out)) << out;
  if (c.end == End::Killed) {
    installer.Kill();
    EXPECT_NE(installer.Wait(), 0);
  } else {
    ASSERT_TRUE(installer.WriteAll("go\n", 3));
    EXPECT_TRUE(ReadLine(installer, "bound", &out)) << out;
    installer.CloseInput();
    EXPECT_EQ(installer.Wait(), 0);
  }
  EXPECT_EQ(RunProbe({"keyprov", cert.Fact("sha1")}), c.binding);
}

INSTANTIATE_TEST_SUITE_P(Ends, ReinstallTest,
                         ::testing::Values(ReinstallCase{"KilledAfterTheAdd", End::Killed, kOld},
                                           ReinstallCase{"Bound", End::Bound, kNew},
                                           ReinstallCase{"LeftUnbound", End::Unbound, kNone}),
                         [](const ::testing::TestParamInfo<ReinstallCase>& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace store_test
