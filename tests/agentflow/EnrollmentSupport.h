#pragma once
// What the enrollment tests share: a whole enrollment's requests through
// the real host, the test authority's answers, and the checks of where the
// certificates and keys ended up.
#include <string>

#include "tests/agentflow/AgentFlowSupport.h"
#include "tests/support/TestAuthority.h"

namespace agentflow {

using testing_support::Issued;

inline constexpr char kEnrollSubject[] = "CN=Enrollment User,OU=Enrollment,O=Varnel Agent Test,C=CN";


std::string ImportSignCertRequest(int certType, const std::string& certificate, const std::u16string& container);
std::string ImportEncryptCertRequest(const std::string& envelope, const std::string& certificate,
                                     const std::u16string& container, int flags = 1);

// The public key inside a certificate: RSA's RSAPublicKey, SM2's 04 || X || Y.
Bytes CertificatePublicKey(const Bytes& der);
// Decrypts with the container's exchange key (ciphertext most significant byte first).
Bytes DecryptWithExchangeKey(const std::u16string& container, const std::u16string& provider, const Bytes& ciphertext);
// The key-provider property of the certificate in the user's "My" store;
// false when the certificate is not there or has none.
struct KeyProvInfo {
  std::u16string container;
  std::u16string provider;
  plat::DWORD provType = 0;
  plat::DWORD keySpec = 0;
};
bool MyStoreKeyProvInfo(const Bytes& der, KeyProvInfo* info);
// The serial as the listing writes it.
std::string ListingSerial(const Bytes& der);

class EnrollmentTest : public AgentFlowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Provider, key length and algorithm set, then a double request: its
  // text, and the container it made (deleted after the test).
  bool DoubleRequest(const std::u16string& provider, int bits, const std::string& algorithm, std::string* request,
                     std::u16string* container);
  const testing_support::TestAuthority& Authority() const { return testing_support::TheTestAuthority(); }
};

}  // namespace agentflow
