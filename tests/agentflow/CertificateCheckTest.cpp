// Certificate texts that are not exactly one DER certificate of the
// container's key, through the real host on every route that binds a
// certificate. Each is refused before anything is stored, whatever a
// provider would read past the decoded octets, and the right certificate
// still installs afterwards: a failed attempt loses neither the temporary
// key nor the envelope.
#include <string>
#include <vector>

#include "core/ASN1Engine.h"
#include "platform/CryptConstants.h"
#include "platform/Text.h"
#include "tests/agentflow/EnrollmentSupport.h"

namespace agentflow {
namespace {

// The host's errorcode is a signed number, so the cast through a 32-bit signed integer gives these
// constants the same negative value: 0x8009310B becomes -2146881269. Without the cast it would be
// 2148086027 and the comparison would fail.
constexpr long long kBadTag = static_cast<std::int32_t>(0x8009310B);      // CRYPT_E_ASN1_BADTAG
constexpr long long kBadPublicKey = static_cast<std::int32_t>(0x80090015);  // NTE_BAD_PUBLIC_KEY

// Writes the tag and the shortest definite length DER allows. A length below 0x80 is its own
// octet; a longer one is preceded by 0x80 plus the count of its octets, so tag 0x30 with length
// 900 (0x0384) gives 30 82 03 84.
Bytes DerHeader(plat::BYTE tag, std::size_t length) {
  Bytes header = {tag};
  if (length < 0x80) {
    header.push_back(static_cast<plat::BYTE>(length));
    return header;
  }
  Bytes octets;
  // The low octet is taken first and each later one goes in front of it, which leaves the most
  // significant octet first and no leading zero.
  for (; length != 0; length >>= 8) octets.insert(octets.begin(), static_cast<plat::BYTE>(length));
  header.push_back(static_cast<plat::BYTE>(0x80 | octets.size()));
  header.insert(header.end(), octets.begin(), octets.end());
  return header;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The certificate whose SEQUENCE and signature BIT STRING claim raise more
// octets than are there: what follows the buffer would read as signature.
Bytes Raised(const Bytes& der, std::size_t raise) {
  std::unique_ptr<ASN1Node> root;
  // A certificate's outer SEQUENCE has exactly three children: the signed part, the algorithm and
  // the signature. Anything else gives empty bytes, which the test asserts against, so a failed
  // construction cannot pass as a refused certificate.
  if (DecodeASN1Memory(root, der.data(), static_cast<std::uint32_t>(der.size())) != 0 || root->children.size() != 3) {
    return {};
  }
  const ASN1Node& signature = *root->children[2];
  const auto* tbsStart = der.data() + root->qwContentOffset;
  // Stepping back from the signature's content over its length field and its one tag octet finds
  // the BIT STRING's tag. The range from tbsStart to here is the signed part and the algorithm,
  // copied unchanged; it is valid only because the nodes point into der.
  const auto* signatureStart = signature.Content() - signature.dwLengthFieldSize - 1;
  // Both claimed lengths grow by raise while no content octet is added. A signature content of 257
  // octets raised by 64 claims 321, written 03 82 01 41, with still only 257 octets behind it.
  return Join({DerHeader(0x30, root->dwContentLength + raise), Bytes(tbsStart, signatureStart),
               DerHeader(0x03, signature.dwContentLength + raise),
               Bytes(signature.Content(), signature.Content() + signature.dwContentLength)});
}

// The same certificate with an indefinite-length outer SEQUENCE (BER).
Bytes Indefinite(const Bytes& der) {
  std::unique_ptr<ASN1Node> root;
  if (DecodeASN1Memory(root, der.data(), static_cast<std::uint32_t>(der.size())) != 0) return {};
  // Length octet 0x80 opens the indefinite form and 00 00 closes it. The content is the same to
  // the octet, so only the encoding rule of DER is broken.
  return Join({{0x30, 0x80}, Bytes(root->Content(), root->Content() + root->dwContentLength), {0x00, 0x00}});
}

struct BadForm {
  const char* name;
  // A plain function pointer, so the table takes lambdas without captures. The bad form is built
  // at run time from the certificate just issued for the route.
  Bytes (*make)(const Bytes& der);
  long long code;  // 0: any failure
};

// The last form is exact DER, a SEQUENCE holding the INTEGER 1, so it has no fixed code and any
// negative one will do.
const BadForm kBadForms[] = {
    {"raised by 64", [](const Bytes& d) { return Raised(d, 64); }, kBadTag},
    {"raised by 131072", [](const Bytes& d) { return Raised(d, 131072); }, kBadTag},
    {"raised by 900000", [](const Bytes& d) { return Raised(d, 900000); }, kBadTag},
    {"cut by one octet", [](const Bytes& d) { return Bytes(d.begin(), d.end() - 1); }, kBadTag},
    {"one octet more", [](const Bytes& d) { return Join({d, {0x00}}); }, kBadTag},
    {"indefinite length", Indefinite, kBadTag},
    {"a SEQUENCE that is no certificate", [](const Bytes&) { return Bytes{0x30, 0x03, 0x02, 0x01, 0x01}; }, 0},
};

struct Route {
  const char* name;
  const char16_t* provider;
  int bits;
  const char* algorithm;
  bool encryption;  // the encryption certificate with its envelope, else the signing certificate (type 2)
  bool vendorProvidersOnly;
};

// GoogleTest finds this by argument-dependent lookup and shows the route's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const Route& r, std::ostream* os) { *os << r.name; }

class CertificateCheck : public EnrollmentTest, public ::testing::WithParamInterface<Route> {
 protected:
  bool Rsa() const { return plat::WcsICmp(plat::Utf8ToU16(GetParam().algorithm), u"RSA") == 0; }
  // The route's certificate for the request (with its envelope for encryption).
  bool Issue(const std::string& request, Issued* issued) {
    const Route& r = GetParam();
    // The key length passed for RSA is the one the request was made with, because the agent
    // refuses an envelope key of another length.
    return r.encryption ? Authority().Encrypt(request, kEnrollSubject, Rsa() ? r.bits : 256, issued)
                        : Authority().Sign(request, kEnrollSubject, issued);
  }
  // The certificate text is separate from issued so that a bad certificate can travel with the
  // intact envelope, and a refusal is then due to the certificate alone.
  Response Install(const Issued& issued, const std::string& certificate, const std::u16string& container) {
    return CallParsed(GetParam().encryption ? ImportEncryptCertRequest(issued.envelope, certificate, container)
                                            : ImportSignCertRequest(2, certificate, container));
  }
  bool Listed(const Issued& issued) {
    // The semicolons on both sides make the serial match a whole field of a record, not a part of
    // a longer number.
    return CallParsed(Request("ZUVO_GetAllCertInfo", "[]")).text.find(";" + ListingSerial(issued.der) + ";") !=
           std::string::npos;
  }
};

// All bad forms are tried in turn on one container with one issued certificate. The final import
// therefore also shows that the whole series of failures left the key and the envelope usable.
TEST_P(CertificateCheck, NoExactDerCertificateIsStoredAndTheRightOneInstallsAfterwards) {
  const Route& r = GetParam();
  if (r.vendorProvidersOnly && !VendorProvidersInstalled()) GTEST_SKIP() << "our vendor providers are not installed";
  std::string request;
  std::u16string container;
  ASSERT_TRUE(DoubleRequest(r.provider, r.bits, r.algorithm, &request, &container));
  // Taken before the first import, as the reference against which the exchange key is compared
  // after each refusal.
  const Bytes temporary = ContainerPublicKey(container, r.provider, AT_KEYEXCHANGE, Rsa());
  Issued issued;
  ASSERT_TRUE(Issue(request, &issued));

  for (const BadForm& form : kBadForms) {
    SCOPED_TRACE(form.name);
    const Bytes bad = form.make(issued.der);
    ASSERT_FALSE(bad.empty());
    Response answer = Install(issued, Base64Encode(bad), container);
    ASSERT_TRUE(answer.parsed) << "the host gave no answer";
    if (form.code != 0) {
      EXPECT_EQ(answer.errorcode, form.code);
    } else {
      EXPECT_LT(answer.errorcode, 0);
    }
    EXPECT_FALSE(answer.flag);
    EXPECT_FALSE(Listed(issued)) << "a certificate was stored";
    EXPECT_EQ(ContainerPublicKey(container, r.provider, AT_KEYEXCHANGE, Rsa()), temporary)
        << "the temporary key was replaced";
  }
  Response good = Install(issued, issued.certificate, container);
  // The description is requested from the host only when the comparison fails, since GoogleTest
  // evaluates the streamed message only then.
  EXPECT_EQ(good.errorcode, 0) << CallParsed(Request("GetLastErrorDesc", "[]")).text;
  EXPECT_TRUE(Listed(issued));
}

INSTANTIATE_TEST_SUITE_P(
    Routes, CertificateCheck,
    ::testing::Values(Route{"SignRsaVendor", VARNEL_RSA_PROV_W, 2048, "RSA", false, true},
                      Route{"SignSm2", VARNEL_SM2_PROV_W, 256, "SM2", false, true},
                      Route{"SignRsaEnhanced", MS_ENHANCED_PROV_W, 1024, "RSA", false, false},
                      Route{"EncryptRsaVendor1024SoftwarePath", VARNEL_RSA_PROV_W, 1024, "RSA", true, true},
                      Route{"EncryptRsaVendor2048ReferenceBlob", VARNEL_RSA_PROV_W, 2048, "RSA", true, true},
                      Route{"EncryptSm2", VARNEL_SM2_PROV_W, 256, "SM2", true, true},
                      Route{"EncryptRsaEnhanced", MS_ENHANCED_PROV_W, 1024, "RSA", true, false}),
    [](const ::testing::TestParamInfo<Route>& p) { return std::string(p.param.name); });

// A signing certificate issued for another key: our vendor providers, like
// the device middleware they stand for, refuse it; the Microsoft providers
// keep no certificate and are not asked.
struct Mismatch {
  const char* name;
  const char16_t* provider;
  int bits;
  const char* algorithm;
  const char16_t* otherProvider;  // where the other key comes from
  int otherBits;
  const char* otherAlgorithm;
  // 0 means the foreign certificate is expected to be accepted and stored.
  long long code;
  bool vendorProvidersOnly;
};

void PrintTo(const Mismatch& m, std::ostream* os) { *os << m.name; }

class ForeignCertificate : public EnrollmentTest, public ::testing::WithParamInterface<Mismatch> {};

TEST_P(ForeignCertificate, OnlyTheContainersOwnKeyIsCertified) {
  const Mismatch& m = GetParam();
  if (m.vendorProvidersOnly && !VendorProvidersInstalled()) GTEST_SKIP() << "our vendor providers are not installed";
  std::string otherRequest, request;
  std::u16string otherContainer, container;
  // The other key's request comes first, so that the second call leaves the agent set to the
  // provider, key length and algorithm of the container under test.
  ASSERT_TRUE(DoubleRequest(m.otherProvider, m.otherBits, m.otherAlgorithm, &otherRequest, &otherContainer));
  ASSERT_TRUE(DoubleRequest(m.provider, m.bits, m.algorithm, &request, &container));
  Issued foreign, own;
  ASSERT_TRUE(Authority().Sign(otherRequest, kEnrollSubject, &foreign));
  ASSERT_TRUE(Authority().Sign(request, kEnrollSubject, &own));

  Response answer = CallParsed(ImportSignCertRequest(2, foreign.certificate, container));
  EXPECT_EQ(answer.errorcode, m.code);
  KeyProvInfo info;
  // The lookup must succeed exactly when the import is expected to: a refused certificate may not
  // be in the store with a key property, an accepted one must be.
  EXPECT_EQ(MyStoreKeyProvInfo(foreign.der, &info), m.code == 0) << "stored for another key";
  EXPECT_EQ(CallParsed(ImportSignCertRequest(2, own.certificate, container)).errorcode, 0);
}

// Two refused rows use another key of the same algorithm and length, so only comparing the keys
// themselves tells them apart; the SM2 row with an RSA key differs in algorithm too.
INSTANTIATE_TEST_SUITE_P(
    Keys, ForeignCertificate,
    ::testing::Values(
        Mismatch{"RsaVendorAnotherRsaKey", VARNEL_RSA_PROV_W, 2048, "RSA", VARNEL_RSA_PROV_W, 2048, "RSA",
                 kBadPublicKey, true},
        Mismatch{"Sm2AnRsaKey", VARNEL_SM2_PROV_W, 256, "SM2", VARNEL_RSA_PROV_W, 1024, "RSA", kBadPublicKey, true},
        Mismatch{"Sm2AnotherSm2Key", VARNEL_SM2_PROV_W, 256, "SM2", VARNEL_SM2_PROV_W, 256, "SM2", kBadPublicKey,
                 true},
        Mismatch{"RsaEnhancedStoresAsThePlatformDoes", MS_ENHANCED_PROV_W, 1024, "RSA", MS_ENHANCED_PROV_W, 1024,
                 "RSA", 0, false}),
    [](const ::testing::TestParamInfo<Mismatch>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace agentflow
