// The certificate fields portable code reads, their extensions, validity and
// key length, against what openssl says about the same certificates.
#include <algorithm>

#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "tests/store/certstore/StoreTestSupport.h"

namespace store_test {
namespace {

// These are compared as text with pszObjId, so they must stay in dotted form.
constexpr char kSha256WithRsa[] = "1.2.840.113549.1.1.11";
constexpr char kRsaKey[] = "1.2.840.113549.1.1.1";
constexpr char kEcKey[] = "1.2.840.10045.2.1";

// "YYYY-MM-DD HH:MM:SS" (UTC) as 100 ns ticks since 1601.
std::uint64_t FileTimeOf(const std::string& text) {
  // The fields are cut out at fixed columns, so the text must be zero-padded. Anything after the
  // seconds is ignored.
  int y = std::stoi(text.substr(0, 4));
  unsigned m = static_cast<unsigned>(std::stoi(text.substr(5, 2)));
  unsigned d = static_cast<unsigned>(std::stoi(text.substr(8, 2)));
  // Days since 1970-01-01 (proleptic Gregorian calendar).
  y -= m <= 2;
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last. An era is 400 years, or 146097 days; subtracting 399 from a negative year makes
  // the division round down.
  int era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year with 1 March as 0. Adding -3 to an unsigned month wraps round to the right
  // value. For 1 January the shifted month is 10, and (153 * 10 + 2) / 5 = 306.
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 0000-03-01 to 1970-01-01. For 1970-01-01 the year is 1969, so era
  // is 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 = 0.
  std::int64_t days = static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
  std::int64_t seconds = days * 86400 + std::stoi(text.substr(11, 2)) * 3600 + std::stoi(text.substr(14, 2)) * 60 +
                         std::stoi(text.substr(17, 2));
  // 11644473600 seconds lie between 1601 and 1970, and one second is 10000000 ticks. The start of
  // 1970 therefore gives 116444736000000000.
  return static_cast<std::uint64_t>(seconds + 11644473600) * 10000000;
}

// openssl prints the serial's magnitude, most significant byte first; the
// platform keeps the DER content (a zero byte before a set top bit) reversed.
Bytes PlatformSerial(const std::string& opensslHex) {
  // Hexadecimal text of odd length gets a leading zero so that its digits pair up: "ABC" is read
  // as 0A BC. A magnitude of 80 01 then becomes 00 80 01, and 01 80 00 once reversed.
  Bytes bytes = FromHex(opensslHex.size() % 2 ? "0" + opensslHex : opensslHex);
  if (!bytes.empty() && (bytes.front() & 0x80) != 0) bytes.insert(bytes.begin(), 0);
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

// Copies the bytes out of the context, so that they compare by content rather than by pointer.
Bytes BlobBytes(const plat::CRYPTOAPI_BLOB& blob) { return Bytes(blob.pbData, blob.pbData + blob.cbData); }

// The parameter is the name of a test certificate, which Cert() looks up together with the facts
// openssl reported about it.
class CertificateFields : public ::testing::TestWithParam<const char*> {};

TEST_P(CertificateFields, MatchWhatOpensslSays) {
  const TestCert& cert = Cert(GetParam());
  plat::UniqueCertContext context = CreateContext(cert);
  ASSERT_TRUE(context) << std::hex << plat::GetLastError();
  EXPECT_NE(context->hCertStore, nullptr);
  // The encoding must be kept byte for byte, since the signature covers those exact bytes.
  EXPECT_EQ(Bytes(context->pbCertEncoded, context->pbCertEncoded + context->cbCertEncoded), cert.der);

  const plat::CERT_INFO& info = *context->pCertInfo;
  EXPECT_EQ(info.dwVersion, CERT_V3);
  // Compared as hexadecimal text so that a mismatch prints readably.
  EXPECT_EQ(ToHex(info.SerialNumber.pbData, info.SerialNumber.cbData),
            ToHex(PlatformSerial(cert.Fact("serial")).data(), PlatformSerial(cert.Fact("serial")).size()));
  // The signature algorithm is that of the issuer's key. It is RSA even for "eckey", whose own key
  // is checked as an elliptic curve key further down.
  EXPECT_STREQ(info.SignatureAlgorithm.pszObjId, kSha256WithRsa);
  // 05 00 is the DER NULL that RSA signature algorithms carry as their parameters.
  EXPECT_EQ(BlobBytes(info.SignatureAlgorithm.Parameters), (Bytes{0x05, 0x00}));
  EXPECT_EQ(plat::FileTimeToUInt64(info.NotBefore), FileTimeOf(cert.Fact("not_before")));
  EXPECT_EQ(plat::FileTimeToUInt64(info.NotAfter), FileTimeOf(cert.Fact("not_after")));

  plat::UniqueCertContext ca = CreateContext(Cert("ca"));
  ASSERT_TRUE(ca);
  // The encoded names are compared, not their text. For "ca" itself this means that issuer and
  // subject are the same.
  EXPECT_EQ(BlobBytes(info.Issuer), BlobBytes(ca->pCertInfo->Subject));

  const plat::CERT_PUBLIC_KEY_INFO& key = info.SubjectPublicKeyInfo;
  EXPECT_STREQ(key.Algorithm.pszObjId, cert.name == "eckey" ? kEcKey : kRsaKey);
  // A public key fills whole bytes, so its bit string leaves no bits over.
  EXPECT_EQ(key.PublicKey.cUnusedBits, 0u);
  if (kUnderWine && cert.name == "eckey") {
    // Wine's CertGetPublicKeyLength knows RSA and DSS keys only.
    EXPECT_EQ(plat::CertGetPublicKeyLength(X509_ASN_ENCODING, &key), 0u);
  } else {
    EXPECT_EQ(plat::CertGetPublicKeyLength(X509_ASN_ENCODING, &key), std::stoul(cert.Fact("key_bits")));
  }
}

INSTANTIATE_TEST_SUITE_P(TestPki, CertificateFields,
                         ::testing::Values("ca", "user", "second", "nokey", "expired", "attributes", "eckey"));

TEST(CertificateContext, RejectsBytesThatAreNoCertificate) {
  Bytes der = Cert("user").der;
  // The first case is well-formed DER, a sequence holding one integer, but not a certificate. The
  // second is a real certificate that lacks its last 10 bytes, so its outer length no longer fits.
  const Bytes cases[] = {Bytes{0x30, 0x03, 0x02, 0x01, 0x01}, Bytes(der.begin(), der.end() - 10)};
  for (const Bytes& bytes : cases) {
    // Cleared first, so that a non-zero value afterwards must come from this call.
    plat::SetLastError(0);
    EXPECT_EQ(
        plat::CertCreateCertificateContext(X509_ASN_ENCODING, bytes.data(), static_cast<plat::DWORD>(bytes.size())),
        nullptr);
    EXPECT_NE(plat::GetLastError(), 0u);
  }
}

// A bit string numbers its bits from the top of the first byte, and trailing zero bits are counted
// as unused. 0xA0 is 1010 0000: three bits are used, so 5 are unused. 0x06 is 0000 0110: seven are
// used, so 1 is unused.
struct KeyUsageCase {
  const char* cert;
  plat::BYTE firstByte;
  plat::DWORD unusedBits;
  bool critical;
};

// gtest finds this by argument-dependent lookup and prints the certificate's name instead of the
// raw bytes of the struct.
void PrintTo(const KeyUsageCase& c, std::ostream* os) { *os << c.cert; }

class KeyUsage : public ::testing::TestWithParam<KeyUsageCase> {};

TEST_P(KeyUsage, DecodesToABitBlob) {
  const KeyUsageCase& c = GetParam();
  plat::UniqueCertContext context = CreateContext(Cert(c.cert));
  ASSERT_TRUE(context);
  const plat::CERT_INFO& info = *context->pCertInfo;
  // The result points into the context's own extension array: it must not be freed, and the
  // context has to outlive it.
  plat::CERT_EXTENSION* ext = plat::CertFindExtension(szOID_KEY_USAGE, info.cExtension, info.rgExtension);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->fCritical != 0, c.critical);

  // The first call, with no buffer, asks for the size; the second fills a buffer of that size.
  plat::DWORD size = 0;
  ASSERT_TRUE(plat::CryptDecodeObjectEx(X509_ASN_ENCODING, szOID_KEY_USAGE, ext->Value.pbData, ext->Value.cbData,
                                        CRYPT_DECODE_NOCOPY_FLAG, nullptr, nullptr, &size));
  std::vector<plat::BYTE> buffer(size);
  ASSERT_TRUE(plat::CryptDecodeObjectEx(X509_ASN_ENCODING, szOID_KEY_USAGE, ext->Value.pbData, ext->Value.cbData,
                                        CRYPT_DECODE_NOCOPY_FLAG, nullptr, buffer.data(), &size));
  // The structure stands at the start of the buffer. With CRYPT_DECODE_NOCOPY_FLAG its pbData may
  // point into the encoded extension, so the context must still be alive when the bits are read.
  const auto* bits = reinterpret_cast<const plat::CRYPT_BIT_BLOB*>(buffer.data());
  ASSERT_EQ(bits->cbData, 1u);
  EXPECT_EQ(bits->pbData[0], c.firstByte);
  EXPECT_EQ(bits->cUnusedBits, c.unusedBits);
}

INSTANTIATE_TEST_SUITE_P(TestPki, KeyUsage,
                         ::testing::Values(KeyUsageCase{"user", 0xA0, 5, true},  // digitalSignature, keyEncipherment
                                           KeyUsageCase{"ca", 0x06, 1, true},    // keyCertSign, cRLSign
                                           KeyUsageCase{"email", 0x80, 7, false}));

TEST(SubjectKeyIdentifier, DecodesToTheKeyIdBytesWithTheSizeThenValueRule) {
  const TestCert& cert = Cert("user");
  plat::UniqueCertContext context = CreateContext(cert);
  ASSERT_TRUE(context);
  const plat::CERT_INFO& info = *context->pCertInfo;
  plat::CERT_EXTENSION* ext = plat::CertFindExtension(szOID_SUBJECT_KEY_IDENTIFIER, info.cExtension, info.rgExtension);
  ASSERT_NE(ext, nullptr);
  plat::DWORD size = 0;
  ASSERT_TRUE(plat::CryptDecodeObjectEx(X509_ASN_ENCODING, szOID_SUBJECT_KEY_IDENTIFIER, ext->Value.pbData,
                                        ext->Value.cbData, CRYPT_DECODE_NOCOPY_FLAG, nullptr, nullptr, &size));
  std::vector<plat::BYTE> buffer(size);
  // One byte too few must fail with ERROR_MORE_DATA and put the needed size back into the
  // variable, so a caller can allocate again and retry.
  plat::DWORD tooSmall = size - 1;
  EXPECT_FALSE(plat::CryptDecodeObjectEx(X509_ASN_ENCODING, szOID_SUBJECT_KEY_IDENTIFIER, ext->Value.pbData,
                                         ext->Value.cbData, CRYPT_DECODE_NOCOPY_FLAG, nullptr, buffer.data(),
                                         &tooSmall));
  EXPECT_EQ(plat::GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(tooSmall, size);
  ASSERT_TRUE(plat::CryptDecodeObjectEx(X509_ASN_ENCODING, szOID_SUBJECT_KEY_IDENTIFIER, ext->Value.pbData,
                                        ext->Value.cbData, CRYPT_DECODE_NOCOPY_FLAG, nullptr, buffer.data(), &size));
  const auto* id = reinterpret_cast<const plat::CRYPT_DATA_BLOB*>(buffer.data());
  EXPECT_EQ(ToHex(id->pbData, id->cbData), cert.Fact("ski"));
}

TEST(Extensions, AbsentExtensionIsNotFound) {
  plat::UniqueCertContext context = CreateContext(Cert("nokey"));
  ASSERT_TRUE(context);
  const plat::CERT_INFO& info = *context->pCertInfo;
  EXPECT_EQ(plat::CertFindExtension(szOID_KEY_USAGE, info.cExtension, info.rgExtension), nullptr);
  EXPECT_EQ(plat::CertFindExtension(szOID_SUBJECT_KEY_IDENTIFIER, info.cExtension, info.rgExtension), nullptr);
  // This extension is present, which shows that the two lookups above failed because theirs are
  // absent and not because the list is empty.
  EXPECT_NE(plat::CertFindExtension(szOID_BASIC_CONSTRAINTS2, info.cExtension, info.rgExtension), nullptr);
}

TEST(TimeValidity, BothEndsBelongToThePeriod) {
  plat::UniqueCertContext context = CreateContext(Cert("second"));
  ASSERT_TRUE(context);
  const plat::CERT_INFO* info = context->pCertInfo;
  const std::uint64_t from = plat::FileTimeToUInt64(info->NotBefore);
  const std::uint64_t to = plat::FileTimeToUInt64(info->NotAfter);
  // 10000000 ticks are one second, the finest step of a certificate's dates. The result is -1
  // before the period, 0 inside it or on either end, and 1 after it.
  const std::pair<std::uint64_t, plat::LONG> cases[] = {
      {from - 10000000, -1}, {from, 0}, {(from + to) / 2, 0}, {to, 0}, {to + 10000000, 1}};
  for (const auto& [time, expected] : cases) {
    plat::FILETIME ft = plat::UInt64ToFileTime(time);
    EXPECT_EQ(plat::CertVerifyTimeValidity(&ft, info), expected) << time;
  }
}

// Without a time the system clock decides, so this test needs "user" to be still valid on the day
// it runs.
TEST(TimeValidity, NullMeansNow) {
  plat::UniqueCertContext valid = CreateContext(Cert("user"));
  plat::UniqueCertContext expired = CreateContext(Cert("expired"));
  ASSERT_TRUE(valid && expired);
  EXPECT_EQ(plat::CertVerifyTimeValidity(nullptr, valid->pCertInfo), 0);
  EXPECT_EQ(plat::CertVerifyTimeValidity(nullptr, expired->pCertInfo), 1);
}

}  // namespace
}  // namespace store_test
