// The check of a decoded certificate text, as a table of octet strings made
// from a certificate of openssl's: only the certificate itself, in DER and
// exactly as long as its header says, passes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "install/CertificateDer.h"
#include "platform/ErrorCodes.h"
#include "tests/support/FileContents.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Certificate() { return testing_support::ReadBytes(std::string(VARNEL_KEY_FIXTURES) + "/cert.der"); }

Bytes Header(std::uint8_t tag, std::size_t length) {
  Bytes header{tag};
  if (length < 0x80) {
    header.push_back(static_cast<std::uint8_t>(length));
    return header;
  }
  Bytes octets;
  for (; length != 0; length >>= 8) octets.insert(octets.begin(), static_cast<std::uint8_t>(length));
  header.push_back(static_cast<std::uint8_t>(0x80 | octets.size()));
  header.insert(header.end(), octets.begin(), octets.end());
  return header;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The header's size of the element at the start of der.
std::size_t HeaderSize(const Bytes& der, std::size_t at = 0) {
  return der[at + 1] < 0x80 ? 2 : 2 + (der[at + 1] & 0x7F);
}

// The certificate with its TBSCertificate in indefinite-length form.
Bytes InnerIndefinite(const Bytes& der) {
  const std::size_t outer = HeaderSize(der);
  const std::size_t tbsHeader = HeaderSize(der, outer);
  std::size_t tbsLength = 0;
  for (std::size_t i = outer + 2; i < outer + tbsHeader; ++i) tbsLength = tbsLength << 8 | der[i];
  const Bytes tbs(der.begin() + static_cast<long>(outer + tbsHeader),
                  der.begin() + static_cast<long>(outer + tbsHeader + tbsLength));
  const Bytes rest(der.begin() + static_cast<long>(outer + tbsHeader + tbsLength), der.end());
  const Bytes content = Cat({{0x30, 0x80}, tbs, {0x00, 0x00}, rest});
  return Cat({Header(0x30, content.size()), content});
}

Bytes Deep(std::size_t depth) {
  Bytes der;
  for (std::size_t i = 0; i < depth; ++i) der = Cat({Header(0x30, der.size()), der});
  return der;
}

TEST(CertificateDer, OnlyTheCertificateItselfPasses) {
  const Bytes cert = Certificate();
  ASSERT_GT(cert.size(), 300u);
  const Bytes content(cert.begin() + static_cast<long>(HeaderSize(cert)), cert.end());
  const struct {
    const char* what;
    Bytes der;
    ZUVO_RESULT code;
  } kCases[] = {
      {"the certificate", cert, ZUVO_OK},
      {"cut by one octet", Bytes(cert.begin(), cert.end() - 1), CRYPT_E_ASN1_BADTAG},
      {"one octet more", Cat({cert, {0x00}}), CRYPT_E_ASN1_BADTAG},
      {"a header 64 octets longer", Cat({Header(0x30, content.size() + 64), content}), CRYPT_E_ASN1_BADTAG},
      {"indefinite length outside", Cat({{0x30, 0x80}, content, {0x00, 0x00}}), CRYPT_E_ASN1_BADTAG},
      {"indefinite length inside", InnerIndefinite(cert), CRYPT_E_ASN1_BADTAG},
      {"a length in five octets",
       Cat({{0x30, 0x85, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(content.size() >> 8),
             static_cast<std::uint8_t>(content.size())},
            content}),
       CRYPT_E_ASN1_BADTAG},
      {"another tag", Cat({{0x31}, Bytes(cert.begin() + 1, cert.end())}), CRYPT_E_ASN1_BADTAG},
      {"nested beyond any certificate", Deep(2000), CRYPT_E_ASN1_BADTAG},
      {"nothing", Bytes{}, CRYPT_E_ASN1_BADTAG},
  };
  for (const auto& c : kCases) EXPECT_EQ(CheckCertificateDer(c.der), c.code) << c.what;
  // Exact DER of something else: the platform reads no certificate in it.
  EXPECT_LT(CheckCertificateDer(Bytes{0x30, 0x03, 0x02, 0x01, 0x01}), 0);
}

}  // namespace
