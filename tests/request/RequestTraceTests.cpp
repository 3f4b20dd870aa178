// The steps the request code reports, read back from the trace sink of our
// own platform layer (the platform's event tracing cannot be observed under Wine).
#include <gtest/gtest.h>

#include "RequestTestSupport.h"
#include "core/ASN1Engine.h"
#include "platform/CryptConstants.h"
#include "request/CertificateRequisition.h"
#include "request/SubjectName.h"
#include "trace/Trace.h"

namespace {

class RequestTrace : public request_test::FreshStore {
 protected:
  void SetUp() override {
    FreshStore::SetUp();
    path_ = root_ / "trace.txt";
    plat::SetEnvironmentValue("VARNEL_TRACE_FILE", path_.string().c_str());
    plat::SetEnvironmentValue("VARNEL_TRACE_FLAGS", "0xF");
    TraceProviderStart();
  }
  void TearDown() override {
    TraceProviderStop();
    plat::SetEnvironmentValue("VARNEL_TRACE_FILE", nullptr);
    plat::SetEnvironmentValue("VARNEL_TRACE_FLAGS", nullptr);
    FreshStore::TearDown();
  }
  // Everything traced so far.
  std::string Trace() {
    TraceProviderStop();
    return testing_support::ReadText(path_);
  }
  std::filesystem::path path_;
};

// The Windows build sends events to the platform's event tracing, which has
// nothing to read back (Wine only stubs it): there the checks are skipped.
// Where the text sink is built an empty trace is a fault.
inline constexpr bool kTraceReadable = VARNEL_TEST_TRACE_READABLE != 0;

#define TRACE_OR_SKIP(text)                                                           \
  const std::string text = Trace();                                                   \
  if (!kTraceReadable) GTEST_SKIP() << "no trace sink to read back on this platform"; \
  ASSERT_FALSE(text.empty()) << "nothing was traced to " << path_

}  // namespace

TEST_F(RequestTrace, RefusedKeyGenerationNamesItsStep) {
  std::unique_ptr<char16_t[]> container;
  std::unique_ptr<plat::BYTE[]> key;
  plat::DWORD cbKey = 0;
  plat::HCRYPTPROV hProv = 0;
  ASSERT_LT(CreatePublicKey(container, key, 100, MS_ENHANCED_PROV_W, true, AT_SIGNATURE, true, hProv, cbKey, 0), 0);
  TRACE_OR_SKIP(text);
  EXPECT_NE(text.find("CreatePublicKey - CryptGenKey [Reason:bRetCode == FALSE]"), std::string::npos) << text;
  EXPECT_NE(text.find("CertificateRequisition.cpp("), std::string::npos);
}

TEST_F(RequestTrace, RequestStepsAreReported) {
  std::unique_ptr<char[]> request;
  std::unique_ptr<char16_t[]> container;
  ASSERT_EQ(PKCS10CertRequisition(request, container, MS_ENHANCED_PROV_W, u"CN=Alice", 1, 1, true, 1024, 0, CALG_SHA1),
            0);
  EXPECT_EQ(PKCS10CertRequisition(request, container, MS_ENHANCED_PROV_W, nullptr, 1, 1, true, 1024, 0, CALG_SHA1),
            E_INVALIDARG);
  TRACE_OR_SKIP(text);
  EXPECT_NE(text.find("PKCS10CertRequisition - PKCS10RequestBase64-RSA-Single Certificate"), std::string::npos);
  EXPECT_NE(text.find("PKCS10CertRequisition - Check parameter [Reason:lpwSubjectDN == NULL]"), std::string::npos);
}

TEST_F(RequestTrace, DecoderFailuresAreErrorLines) {
  const std::uint8_t twoOctets[] = {0x05, 0x00};
  std::unique_ptr<ASN1Node> root;
  ASSERT_EQ(DecodeASN1Memory(root, twoOctets, 2), ASN1_ROOT_DECODE_FAILED);
  TRACE_OR_SKIP(text);
  EXPECT_NE(text.find("(DecodeASN1Memory -- ParseASN1TLV(root))\t\t--Failed:(0x20001041)"), std::string::npos) << text;
  EXPECT_NE(text.find("[ASN1Engine.cpp("), std::string::npos);
}

// The subject is parsed by the traced operations the listing names:
// ParseSubject splits it with SplidWstr, at the commas and in each piece.
TEST_F(RequestTrace, SubjectIsSplitBySplidWstr) {
  std::unique_ptr<plat::BYTE[]> pbName;
  plat::DWORD cbName = 0;
  ASSERT_EQ(ComposeSubject(u"CN=Alice,O=Bank", pbName, cbName), 0);
  TRACE_OR_SKIP(text);
  std::size_t nEntries = 0;
  for (std::size_t at = text.find("1\tSplidWstr\n"); at != std::string::npos; at = text.find("1\tSplidWstr\n", at + 1)) {
    ++nEntries;
  }
  EXPECT_EQ(nEntries, 3u) << text;
  EXPECT_LT(text.find("1\tParseSubject\n"), text.find("1\tSplidWstr\n"));
}
