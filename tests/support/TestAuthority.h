#pragma once
// The test certificate authority (test_ca.sh, on the openssl command line)
// as the tests call it: requests go in as files, certificates and envelopes
// come back. Under Wine the script is started as the Unix program it is.
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct Issued {
  std::string certificate;           // Base64 of the DER, one line
  std::vector<std::uint8_t> der;     // the certificate
  std::string serial;                // lower-case hexadecimal, as the listing shows it
  std::string envelope;              // encryption certificates: the envelope text
  std::vector<std::uint8_t> probe;   // RSA encryption certificates: a message ...
  std::vector<std::uint8_t> probeEncrypted;  // ... encrypted to the certificate's key, most significant byte first
  std::vector<std::uint8_t> sessionKey;      // RSA envelopes: the secrets in the clear
  std::vector<std::uint8_t> privateKey;      // (RSAPrivateKey DER)
};

class TestAuthority {
 public:
  // folder: the authority's folder (test_ca.sh FOLDER init), as this process names it.
  explicit TestAuthority(std::string folder) : folder_(std::move(folder)) {}
  // The root's DER (the issuer of everything the authority issues).
  std::vector<std::uint8_t> RootDer() const;
  // Signing certificate for the request's key; false (and a test failure)
  // when the authority refuses.
  bool Sign(const std::string& requestText, const std::string& subject, Issued* issued) const;
  // Encryption certificate with its envelope for a double request.
  // options: "c1c2c3", "session32" (see test_ca.sh).
  bool Encrypt(const std::string& requestText, const std::string& subject, int bits, Issued* issued,
               const std::vector<std::string>& options = {}) const;

 private:
  // Runs test_ca.sh; true when it wrote <out>.done.
  bool Run(const std::vector<std::string>& args, const std::string& out) const;
  std::string NewCase() const;
  std::string folder_;
};

// The authority of the tests (set by the build).
const TestAuthority& TheTestAuthority();

}  // namespace testing_support
