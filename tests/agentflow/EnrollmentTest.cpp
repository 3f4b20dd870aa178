// A whole enrollment through the real host, for every route of the
// encryption-certificate import: double request, the test authority's
// signing certificate and encryption certificate with its envelope, both
// imports, the listing. Afterwards the container's exchange key is the
// authority's key, the signing key is the one the request made, and the
// certificates are where the route puts them.
#include <string>

#include <algorithm>

#include "core/ASN1Engine.h"
#include "platform/CryptConstants.h"
#include "platform/Text.h"
#include "tests/agentflow/EnrollmentSupport.h"

namespace agentflow {
namespace {

struct Route {
  const char* name;
  const char16_t* provider;
  int bits;
  const char* algorithm;
  bool myStore;             // certificates placed in "My" by the program itself
  bool vendorProvidersOnly;  // needs our vendor providers
  std::vector<std::string> options = {};  // test authority options
};

void PrintTo(const Route& r, std::ostream* os) { *os << r.name; }

class EnrollmentRoute : public EnrollmentTest, public ::testing::WithParamInterface<Route> {};

TEST_P(EnrollmentRoute, InstallsBothCertificatesAndTheAuthoritysKey) {
  const Route& r = GetParam();
  if (r.vendorProvidersOnly && !VendorProvidersInstalled()) GTEST_SKIP() << "our vendor providers are not installed";
  const std::u16string provider = r.provider;
  const bool rsa = plat::WcsICmp(plat::Utf8ToU16(r.algorithm), u"RSA") == 0;

  std::string request;
  std::u16string container;
  ASSERT_TRUE(DoubleRequest(provider, r.bits, r.algorithm, &request, &container));
  const Bytes signingKey = ContainerPublicKey(container, provider, AT_SIGNATURE, rsa);
  ASSERT_FALSE(signingKey.empty());

  Issued sign, encrypt;
  ASSERT_TRUE(Authority().Sign(request, kEnrollSubject, &sign));
  ASSERT_TRUE(Authority().Encrypt(request, kEnrollSubject, rsa ? r.bits : 256, &encrypt, r.options));

  Response signed_ = CallParsed(ImportSignCertRequest(2, sign.certificate, container));
  EXPECT_EQ(signed_.function, "ZUVO_ImportSignCert");
  ASSERT_EQ(signed_.errorcode, 0) << CallParsed(Request("GetLastErrorDesc", "[]")).text;
  EXPECT_TRUE(signed_.flag);

  const std::size_t containersBefore = CountKeyContainers();
  Response encrypted = CallParsed(ImportEncryptCertRequest(encrypt.envelope, encrypt.certificate, container));
  EXPECT_EQ(encrypted.function, "ZUVO_ImportEncryptCert");
  ASSERT_EQ(encrypted.errorcode, 0) << CallParsed(Request("GetLastErrorDesc", "[]")).text;
  EXPECT_TRUE(encrypted.flag);
  EXPECT_EQ(CountKeyContainers(), containersBefore) << "a container was left behind";
  EXPECT_EQ(plat::Utf8ToU16(CallParsed(Request("ZUVO_GetContainer", "[]")).text), container);

  // The exchange key is now the authority's, and the signing key is untouched.
  EXPECT_EQ(ContainerPublicKey(container, provider, AT_KEYEXCHANGE, rsa), CertificatePublicKey(encrypt.der));
  EXPECT_EQ(ContainerPublicKey(container, provider, AT_SIGNATURE, rsa), signingKey);
  if (rsa) {
    EXPECT_EQ(DecryptWithExchangeKey(container, provider, encrypt.probeEncrypted), encrypt.probe)
        << "openssl's message to the certificate's key does not decrypt in the container";
  }

  // Both certificates are listed with their provider.
  const std::string listing = CallParsed(Request("ZUVO_GetAllCertInfo", "[]")).text;
  const std::string providerText = plat::U16ToUtf8(provider);
  for (const Issued* issued : {&sign, &encrypt}) {
    EXPECT_NE(listing.find(";" + ListingSerial(issued->der) + ";"), std::string::npos) << listing;
  }
  EXPECT_NE(listing.find(providerText), std::string::npos) << listing;

  KeyProvInfo signInfo, encryptInfo;
  ASSERT_TRUE(MyStoreKeyProvInfo(sign.der, &signInfo));
  ASSERT_TRUE(MyStoreKeyProvInfo(encrypt.der, &encryptInfo));
  EXPECT_EQ(signInfo.container, container);
  EXPECT_EQ(encryptInfo.container, container);
  EXPECT_EQ(encryptInfo.provider, provider);
  EXPECT_EQ(encryptInfo.keySpec, AT_KEYEXCHANGE);
  if (r.myStore) {
    EXPECT_EQ(signInfo.keySpec, AT_SIGNATURE);
    const plat::DWORD type = provider == MS_ENH_RSA_AES_PROV_W ? PROV_RSA_AES : PROV_RSA_FULL;
    EXPECT_EQ(signInfo.provType, type);
    EXPECT_EQ(encryptInfo.provType, type);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Routes, EnrollmentRoute,
    ::testing::Values(Route{"RsaEnhanced", MS_ENHANCED_PROV_W, 2048, "RSA", true, false},
                      Route{"RsaAes", MS_ENH_RSA_AES_PROV_W, 2048, "rsa", true, false},
                      Route{"RsaBase", MS_DEF_PROV_W, 1024, "RSA", true, false},
                      Route{"RsaEnhancedSessionKeyOf32Octets", MS_ENHANCED_PROV_W, 1024, "RSA", true, false,
                            {"session32"}},
                      Route{"RsaVendor1024SoftwarePath", VARNEL_RSA_PROV_W, 1024, "RSA", false, true},
                      Route{"RsaVendor2048ReferenceBlob", VARNEL_RSA_PROV_W, 2048, "RSA", false, true},
                      Route{"Sm2C1C3C2", VARNEL_SM2_PROV_W, 256, "SM2", false, true},
                      Route{"Sm2C1C2C3", VARNEL_SM2_PROV_W, 256, "sm2", false, true, {"c1c2c3"}}),
    [](const ::testing::TestParamInfo<Route>& p) { return std::string(p.param.name); });

// A broken envelope changes nothing: the temporary key stays, and the
// page gets the envelope's own code.
TEST_F(EnrollmentTest, BrokenEnvelopeLeavesTheTemporaryKey) {
  std::string request;
  std::u16string container;
  ASSERT_TRUE(DoubleRequest(MS_ENHANCED_PROV_W, 1024, "RSA", &request, &container));
  const Bytes temporary = ContainerPublicKey(container, MS_ENHANCED_PROV_W, AT_KEYEXCHANGE, true);
  Issued encrypt;
  ASSERT_TRUE(Authority().Encrypt(request, kEnrollSubject, 1024, &encrypt));
  std::string wrongDevice = encrypt.envelope;
  wrongDevice[15] = '7';
  std::string wrongSessionKey = encrypt.envelope;
  wrongSessionKey.replace(64 + 30, 4, "AAAA");  // inside the encrypted session key
  const struct {
    std::string envelope;
    long long code;
  } kBroken[] = {
      {wrongDevice, static_cast<std::int32_t>(0xA0071404)},
      {"", static_cast<std::int32_t>(0x80070057)},
  };
  for (const auto& b : kBroken) {
    Response r = CallParsed(ImportEncryptCertRequest(b.envelope, encrypt.certificate, container));
    EXPECT_EQ(r.errorcode, b.code);
    EXPECT_FALSE(r.flag);
  }
  Response r = CallParsed(ImportEncryptCertRequest(wrongSessionKey, encrypt.certificate, container));
  EXPECT_LT(r.errorcode, 0) << "a changed session key imported";
  EXPECT_EQ(ContainerPublicKey(container, MS_ENHANCED_PROV_W, AT_KEYEXCHANGE, true), temporary);
  EXPECT_EQ(CallParsed(Request("ZUVO_GetAllCertInfo", "[]")).text.find(ListingSerial(encrypt.der)), std::string::npos);
}

// The key length the agent holds must be the envelope key's.
TEST_F(EnrollmentTest, KeyLengthOtherThanTheEnvelopeKeysIsRefused) {
  std::string request;
  std::u16string container;
  ASSERT_TRUE(DoubleRequest(MS_ENHANCED_PROV_W, 1024, "RSA", &request, &container));
  Issued encrypt;
  ASSERT_TRUE(Authority().Encrypt(request, kEnrollSubject, 2048, &encrypt));
  Response r = CallParsed(ImportEncryptCertRequest(encrypt.envelope, encrypt.certificate, container));
  EXPECT_EQ(r.errorcode, static_cast<std::int32_t>(0xA0071403));
  EXPECT_EQ(CallParsed(Request("GetLastErrorDesc", "[]")).text, "Import encrypt certificate failed.\n(0xa0071403)");
}

// The envelope's secrets never reach a trace line, with every flag on: not
// the session key, not the private key's integers, in either byte order.
// (The Linux trace sink writes a file; Wine's event tracing delivers nothing.)
TEST_F(EnrollmentTest, SecretsOfTheEnvelopeAreNeverTraced) {
  if (kUnderWine) GTEST_SKIP() << "trace events cannot be observed under Wine";
  const std::string trace = folder() + "/trace.txt";
  SetEnvironment("VARNEL_TRACE_FILE", trace);
  SetEnvironment("VARNEL_TRACE_FLAGS", "15");
  std::string request;
  std::u16string container;
  ASSERT_TRUE(DoubleRequest(MS_ENHANCED_PROV_W, 1024, "RSA", &request, &container));
  Issued encrypt;
  ASSERT_TRUE(Authority().Encrypt(request, kEnrollSubject, 1024, &encrypt));
  ASSERT_EQ(CallParsed(ImportEncryptCertRequest(encrypt.envelope, encrypt.certificate, container)).errorcode, 0);
  // The host writes each trace line before it answers.
  SetEnvironment("VARNEL_TRACE_FILE", "");

  const std::string text = testing_support::ReadText(trace);
  ASSERT_NE(text.find("ImportEncryptCert_RSA"), std::string::npos) << "nothing was traced";
  std::unique_ptr<ASN1Node> root;
  ASSERT_EQ(DecodeASN1Memory(root, encrypt.privateKey.data(), static_cast<std::uint32_t>(encrypt.privateKey.size())),
            0);
  std::vector<Bytes> secrets = {encrypt.sessionKey};
  for (std::size_t element = 3; element <= 8; ++element) {  // privateExponent to coefficient
    const ASN1Node& n = *root->children[element];
    secrets.emplace_back(n.Content() + 1, n.Content() + 17);  // 16 octets from inside the integer
  }
  for (Bytes secret : secrets) {
    for (int order = 0; order < 2; ++order) {
      for (bool upper : {true, false}) {
        EXPECT_EQ(text.find(ToHex(secret, upper)), std::string::npos) << "a secret is in the trace";
      }
      EXPECT_EQ(text.find(std::string(secret.begin(), secret.end())), std::string::npos);
      std::reverse(secret.begin(), secret.end());
    }
  }
}

}  // namespace
}  // namespace agentflow
