// The key blobs of the installation: the PRIVATEKEYBLOB made from an
// RSAPrivateKey, judged against openssl's own (MSBLOB); the reference blobs
// of the vendor hand-over at both address widths, as data; the RSA envelope
// structure; the SM2 ciphertext layouts.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "core/ASN1Engine.h"
#include "install/PrivateKeyImport.h"
#include "install/VendorHandOver.h"
#include "tests/support/FileContents.h"
#include "tests/support/Hex.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::FromHex;

// Names are relative to the folder VARNEL_KEY_FIXTURES. The tests take an empty key file to mean
// that the fixtures were not generated, and stop there.
Bytes Fixture(const std::string& name) { return testing_support::ReadBytes(std::string(VARNEL_KEY_FIXTURES) + "/" + name); }

Bytes ToBytes(const SecretBytes& s) { return Bytes(s.data(), s.data() + s.size()); }
Bytes ToBytes(const OwnedBytes& o) { return Bytes(o.pb.get(), o.pb.get() + o.cb); }

// The name is both the stem of the .der and .blob files and the suffix of the test's name, where
// GoogleTest accepts letters, digits and underscores only.
struct KeyCase {
  const char* name;
  int bits;
};

class OpenSslKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(OpenSslKey, BlobIsOpenSslsPrivateKeyBlob) {
  const KeyCase& k = GetParam();
  const Bytes der = Fixture(std::string(k.name) + ".der");
  const Bytes expected = Fixture(std::string(k.name) + ".blob");
  ASSERT_FALSE(der.empty()) << "make_key_fixtures.sh has not run";
  SecretBytes blob;
  ASSERT_EQ(getMicrosoftSoftPkcs1PrivateKeyBlob_RSA(der, k.bits, blob), ZUVO_OK);
  // After 20 octets of headers, the modulus and the private exponent take bits / 8 each and the
  // five other integers bits / 16 each, nine sixteenths in all. 1024 bits give 20 + 576 = 596
  // octets, 2048 bits give 1172. An integer with fewer octets must be padded to its field, not
  // shrink the blob.
  EXPECT_EQ(blob.size(), 20u + 9u * k.bits / 16);
  EXPECT_EQ(testing_support::ToHex(ToBytes(blob)), testing_support::ToHex(expected));
}

INSTANTIATE_TEST_SUITE_P(Keys, OpenSslKey,
                         ::testing::Values(KeyCase{"rsa1024", 1024}, KeyCase{"rsa2048", 2048},
                                           KeyCase{"rsa1024e3", 1024}, KeyCase{"rsa1024short", 1024},
                                           KeyCase{"rsa1024shortd", 1024}),
                         [](const ::testing::TestParamInfo<KeyCase>& p) { return std::string(p.param.name); });

// The RSAPrivateKey with one INTEGER's content replaced.
Bytes WithElement(const Bytes& der, std::size_t index, const Bytes& content) {
  // The index counts from 0 in RSAPrivateKey order, so 2 is the public exponent and 4 is prime1;
  // an index past the end replaces nothing. A failed decode is reported with EXPECT because ASSERT
  // compiles only in functions returning void.
  std::unique_ptr<ASN1Node> root;
  EXPECT_EQ(DecodeASN1Memory(root, der.data(), static_cast<std::uint32_t>(der.size())), ZUVO_OK);
  Bytes body;
  for (std::size_t i = 0; i < root->children.size(); ++i) {
    const ASN1Node& n = *root->children[i];
    Bytes value = i == index ? content : Bytes(n.Content(), n.Content() + n.dwContentLength);
    body.push_back(0x02);
    // The DER length is one octet below 128, else a count octet and the length: 64 becomes 40, 129
    // becomes 81 81, 257 becomes 82 01 01. The low octet pushed after this block serves all three
    // forms.
    if (value.size() >= 128) {
      body.push_back(0x81 + (value.size() >= 256));
      if (value.size() >= 256) body.push_back(static_cast<std::uint8_t>(value.size() >> 8));
    }
    body.push_back(static_cast<std::uint8_t>(value.size()));
    body.insert(body.end(), value.begin(), value.end());
  }
  // The SEQUENCE length is written in the two-octet form, which is the DER form for bodies of 256
  // to 65535 octets: 600 octets give 30 82 02 58.
  Bytes out = {0x30, 0x82, static_cast<std::uint8_t>(body.size() >> 8), static_cast<std::uint8_t>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes ElementContent(const Bytes& der, std::size_t index) {
  std::unique_ptr<ASN1Node> root;
  EXPECT_EQ(DecodeASN1Memory(root, der.data(), static_cast<std::uint32_t>(der.size())), ZUVO_OK);
  // The content keeps its sign octet: a 512-bit prime with its top bit set comes back as 65
  // octets, 00 first. The copy does not depend on the tree, which ends with this function.
  const ASN1Node& n = *root->children[index];
  return Bytes(n.Content(), n.Content() + n.dwContentLength);
}

TEST(PrivateKeyBlob, RefusesKeysThatDoNotFitTheLength) {
  const Bytes der = Fixture("rsa1024.der");
  ASSERT_FALSE(der.empty());
  const Bytes prime1 = ElementContent(der, 4);
  // Counting from the end also leaves out a sign zero: 63 octets remain where a 1024-bit key needs
  // 1024 / 16 = 64.
  Bytes shortPrime(prime1.end() - 63, prime1.end());  // one octet short
  // This is 2^32 + 1, which needs 33 bits; the blob's public exponent field has 32.
  Bytes longExponent = {0x01, 0x00, 0x00, 0x00, 0x01};
  const struct {
    const char* name;
    Bytes der;
    plat::LONG bits;
  } kRefused[] = {
      {"2048-bit key with the length at 1024", Fixture("rsa2048.der"), 1024},
      {"1024-bit key with the length at 2048", der, 2048},
      {"prime one octet short", WithElement(der, 4, shortPrime), 1024},
      {"exponent of five octets", WithElement(der, 2, longExponent), 1024},
      {"exponent of no octets", WithElement(der, 2, {0x00}), 1024},
      {"no key length", der, 0},
      {"negative key length", der, -1024},
      {"eight elements", Bytes(der.begin(), der.end()), 1024},
      {"not DER", {0x30, 0x05, 0x02}, 1024},
  };
  for (const auto& c : kRefused) {
    Bytes input = c.der;
    // This row starts as the intact key and is cut here, so its name must match this string;
    // otherwise a valid key would be tested and accepted.
    if (std::string(c.name) == "eight elements") {
      // Drop the last INTEGER and fix the SEQUENCE length.
      std::unique_ptr<ASN1Node> root;
      ASSERT_EQ(DecodeASN1Memory(root, der.data(), static_cast<std::uint32_t>(der.size())), ZUVO_OK);
      input.resize(der.size() - root->children.back()->dwTotalLength);
      // The header is 30 82 and two length octets, hence the 4. For 540 octets left, the body is
      // 536 and the length becomes 02 18.
      const std::size_t body = input.size() - 4;
      input[2] = static_cast<std::uint8_t>(body >> 8);
      input[3] = static_cast<std::uint8_t>(body);
    }
    SecretBytes blob;
    EXPECT_EQ(getMicrosoftSoftPkcs1PrivateKeyBlob_RSA(input, c.bits, blob), ZUVO_E_IMPORT_ENCRYPT_CERT) << c.name;
    EXPECT_EQ(blob.size(), 0u) << c.name;
  }
}

TEST(PrivateKeyBlob, LeadingZeroOfAFullLengthIntegerIsDropped) {
  const Bytes der = Fixture("rsa1024.der");
  ASSERT_FALSE(der.empty());
  Bytes prime1 = ElementContent(der, 4);
  // This leaves the bare prime whichever way the fixture stores it, so the two inputs below differ
  // by exactly one leading 00.
  if (prime1.size() == 65) prime1.erase(prime1.begin());
  Bytes padded = prime1;
  padded.insert(padded.begin(), 0x00);
  SecretBytes plain, withZero;
  ASSERT_EQ(getMicrosoftSoftPkcs1PrivateKeyBlob_RSA(WithElement(der, 4, prime1), 1024, plain), ZUVO_OK);
  ASSERT_EQ(getMicrosoftSoftPkcs1PrivateKeyBlob_RSA(WithElement(der, 4, padded), 1024, withZero), ZUVO_OK);
  EXPECT_EQ(ToBytes(plain), ToBytes(withZero));
  // Comparing with openssl's blob as well rules out that both inputs give the same wrong result.
  EXPECT_EQ(ToBytes(plain), Fixture("rsa1024.blob"));
}

TEST(ReferenceBlob, LayoutAtBothAddressWidths) {
  const std::uint64_t address = 0x1122334455667788ull;
  // 2048-bit key, a structure of 300 octets: 2048 and 2400 in the length fields.
  EXPECT_EQ(testing_support::ToHex(ComposeRSAReferenceBlob(2048, 300, address & 0xFFFFFFFF, 4)),
            "07020100" "00A40000" "00A40000" "00080000" "60090000" "88776655");
  EXPECT_EQ(testing_support::ToHex(ComposeRSAReferenceBlob(2048, 300, address, 8)),
            "07020100" "00A40000" "00A40000" "00080000" "60090000" "8877665544332211");
  EXPECT_EQ(testing_support::ToHex(ComposeSM2ReferenceBlob(128, address & 0xFFFFFFFF, 4)),
            "07020100" "00BE0000" "00BE0000" "00040000" "88776655");
  EXPECT_EQ(testing_support::ToHex(ComposeSM2ReferenceBlob(128, address, 8)),
            "07020100" "00BE0000" "00BE0000" "00040000" "8877665544332211");
}

// What the hand-over passes to CryptImportKey: the address of a real buffer
// at this process's own width, so a 32-bit build hands over exactly the 24
// and 20 octets of the layout, and a 64-bit one 28 and 24.
TEST(ReferenceBlob, ThisProcessHandsOverBuffersAtItsOwnWidth) {
  const std::vector<plat::BYTE> buffer(300);
  const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
  std::string addressHex;
  for (std::size_t i = 0; i < sizeof(void*); ++i) {
    const auto octet = static_cast<std::uint8_t>(static_cast<std::uint64_t>(address) >> (8 * i));
    addressHex += testing_support::ToHex(&octet, 1);
  }
  const struct {
    const char* what;
    std::vector<plat::BYTE> blob;
    std::string fields;
    std::size_t size32;
  } cases[] = {
      {"RSA", ComposeRSAReferenceBlob(2048, 300, address), "07020100" "00A40000" "00A40000" "00080000" "60090000", 24},
      {"SM2", ComposeSM2ReferenceBlob(300, address), "07020100" "00BE0000" "00BE0000" "60090000", 20},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(testing_support::ToHex(c.blob), c.fields + addressHex) << c.what;
    EXPECT_EQ(c.blob.size(), c.size32 + sizeof(void*) - 4) << c.what;
    if (sizeof(void*) == 4) {
      EXPECT_EQ(c.blob.size(), c.size32) << c.what;
    }
  }
}

TEST(RSAEnvelopeStructure, CarriesVersionAlgorithmsAndBothParts) {
  const Bytes privateKey = {0xAA, 0xBB, 0xCC};
  const Bytes sessionKey = {0x01, 0x02};
  OwnedBytes structure;
  // The session key is passed second but stands before the private key in the structure. The
  // content is 3 + 11 + 11 + 4 + 5 = 34 octets, 22 in hex.
  ASSERT_EQ(ComposeRSAEVPPrivateKey(privateKey, sessionKey, structure), ZUVO_OK);
  EXPECT_EQ(testing_support::ToHex(ToBytes(structure)),
            "3022" "020101" "06092A864886F70D010101" "06092B06010401A6410107" "04020102" "0403AABBCC");
  // No session key (session-key type 0): an empty first OCTET STRING.
  ASSERT_EQ(ComposeRSAEVPPrivateKey(privateKey, {}, structure), ZUVO_OK);
  // The empty OCTET STRING stays as 04 00, so the length falls by 2 to 32. The result replaces the
  // earlier content of the same object.
  EXPECT_EQ(testing_support::ToHex(ToBytes(structure)),
            "3020" "020101" "06092A864886F70D010101" "06092B06010401A6410107" "0400" "0403AABBCC");
}

TEST(SM2Layouts, ConversionsMoveC3AndC2) {
  Bytes c1c3c2(64 + 32 + 48);
  // Each octet holds its own position, 0 to 143, so a part that lands in the wrong place cannot
  // compare equal.
  std::iota(c1c3c2.begin(), c1c3c2.end(), 0);
  OwnedBytes c1c2c3;
  ASSERT_EQ(ConvertC1C3C2ToC1C2C3(c1c3c2, c1c2c3), ZUVO_OK);
  ASSERT_EQ(c1c2c3.cb, c1c3c2.size());
  const Bytes converted = ToBytes(c1c2c3);
  EXPECT_TRUE(std::equal(c1c3c2.begin(), c1c3c2.begin() + 64, converted.begin()));
  EXPECT_TRUE(std::equal(c1c3c2.begin() + 96, c1c3c2.end(), converted.begin() + 64));  // C2: octets 96..143 to 64..111
  EXPECT_TRUE(std::equal(c1c3c2.begin() + 64, c1c3c2.begin() + 96, converted.end() - 32));  // C3 last
  OwnedBytes back;
  ASSERT_EQ(ConvertC1C2C3ToC1C3C2(converted, back), ZUVO_OK);
  EXPECT_EQ(ToBytes(back), c1c3c2);

  // C1 and C3 take 64 + 32 = 96 octets, so 95 is the longest input that must be refused.
  const Bytes tooShort(95, 7);
  EXPECT_EQ(ConvertC1C3C2ToC1C2C3(tooShort, back), ZUVO_E_IMPORT_ENCRYPT_CERT);
  EXPECT_EQ(ConvertC1C2C3ToC1C3C2(tooShort, back), ZUVO_E_IMPORT_ENCRYPT_CERT);
  const Bytes bare(96, 7);  // C1 and C3, an empty C2
  EXPECT_EQ(ConvertC1C2C3ToC1C3C2(bare, back), ZUVO_OK);
  EXPECT_EQ(ToBytes(back), bare);
}

TEST(VendorHandOver, NoProviderHandleIsRefusedFirst) {
  // The first three arguments are empty too, yet the result is E_INVALIDARG and not the import
  // error that malformed key data gives above.
  EXPECT_EQ(ImportEncryptCertEx_RSA({}, {}, {}, u"Vendor", 0, 2048, 0), E_INVALIDARG);
}

}  // namespace
