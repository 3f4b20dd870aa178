#pragma once
// What the agent tests share: requests to the real host and their parsed
// responses, the test PKI made by make_agent_pki.sh, the user's personal
// store, key containers, and a fixture that gives every test fresh folders
// (and, where the platform's stores outlive the test, leaves nothing behind).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/CertStore.h"
#include "platform/Types.h"
#include "tests/support/HostSession.h"
#include "tests/support/TestCertStores.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VendorProviders.h"

namespace agentflow {

using Bytes = std::vector<plat::BYTE>;

using testing_support::kUnderWine;  // Wine's providers and stores stand behind the platform layer
using testing_support::VendorProvidersInstalled;

// The JSON of one request; params is JSON text (an array or an object).
std::string Request(const std::string& function, const std::string& params, const std::string& randomId = "");
std::string Quoted(const std::string& text);  // a JSON string

struct Response {
  bool parsed = false;
  std::string function;
  long long errorcode = 0;
  bool hasResult = false;
  bool isString = false;
  bool flag = false;  // a boolean result
  std::string text;   // a string result
  std::string randomId;
};
Response Parse(const std::string& body);

using testing_support::TestCert;
// topbit (serial A0000001), nokey, plain (no key usage, no key identifier), comma.
const TestCert& Cert(const std::string& name);

using testing_support::FromHex;
using testing_support::ToHex;
Bytes Base64Decode(const std::string& text);
std::string Base64Encode(const Bytes& bytes);  // one line, "=" padding
bool Contains(const Bytes& hay, const Bytes& needle);

// The serial as the listing writes it: the DER integer's content (a zero
// byte before a set top bit), lower-case hexadecimal, most significant first.
std::string ListedSerial(const TestCert& cert);

using testing_support::CreateContext;
// The key-provider property naming the container and provider.
bool SetKeyProvInfo(const plat::CERT_CONTEXT* context, const std::u16string& container, const std::u16string& provider);
// Adds the certificate to the current user's "My" store, with the property
// when provider is not empty.
void AddToMyStore(const TestCert& cert, const std::u16string& provider,
                  const std::u16string& container = u"{00000000-0000-0000-0000-000000000001}");
// The subjects (first record field) of our test certificates that the
// platform enumerates in "My", in its order.
std::vector<std::string> MyStoreOrder(const std::vector<std::string>& names);

// Key containers of the current user: how many there are (every provider).
std::size_t CountKeyContainers();
bool ContainerExists(const std::u16string& container, const std::u16string& provider);
void DeleteContainer(const std::u16string& container, const std::u16string& provider);
// The public key of a container's key of keySpec as it appears in a request:
// RSA the RSAPublicKey, SM2 04 || X || Y.
Bytes ContainerPublicKey(const std::u16string& container, const std::u16string& provider, plat::DWORD keySpec,
                         bool rsa);

using testing_support::SetEnvironment;
// Sets TZ and tells whether the platform now applies a bias of that many
// minutes east of UTC. A Wine process keeps the time zone of its start: the
// Windows build runs the time-zone tests once more with TZ set by CTest.
bool SetTimeZone(const std::string& tz, long long minutesEast);

class AgentFlowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The host, started on first use with the environment as it is then.
  testing_support::HostSession& Host();
  std::string Call(const std::string& json) { return Host().Call(json); }
  Response CallParsed(const std::string& json) { return Parse(Call(json)); }
  // Remembers a container to delete at the end of the test.
  void KeepTrackOf(const std::u16string& container, const std::u16string& provider);
  // Leaves a request for the OpenSSL judge (judge_requests.sh).
  void SaveForJudge(const std::string& request, const std::string& kind, const std::string& algorithm,
                    const std::string& digest, const std::string& subject);
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::unique_ptr<testing_support::HostSession> host_;
  std::vector<std::pair<std::u16string, std::u16string>> containers_;
  int saved_ = 0;
};

}  // namespace agentflow
