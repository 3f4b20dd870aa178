// The vendor providers open an authority's envelope themselves: a
// reference blob points to the SM2 ciphertext of the private scalar, or to
// the RSA envelope structure, and the plaintext key becomes the container's
// exchange key, or nothing changes. They keep certificates with their keys
// and copy them into the user's MY store. openssl makes every envelope.
#include <cstring>

#include "CryptTestSupport.h"
#include "platform/CertStore.h"
#include "platform/Text.h"

namespace crypto_test {
namespace {

using plat::DWORD;

// One DER element at the front of in: its content, and in moves past it.
Bytes TakeElement(Bytes* in, std::uint8_t tag) {
  // Lengths below 0x80 sit in the second octet itself: 02 20 gives len 32 and at 2. From 0x80 up,
  // the low seven bits count the big-endian length octets that follow: 30 82 04 A6 gives octets 2,
  // len 0x04A6 = 1190 and at 4.
  EXPECT_GE(in->size(), 2u);
  EXPECT_EQ((*in)[0], tag);
  std::size_t at = 2;
  std::size_t len = (*in)[1];
  if (len & 0x80) {
    std::size_t octets = len & 0x7F;
    len = 0;
    for (std::size_t i = 0; i < octets; ++i) len = len << 8 | (*in)[2 + i];
    at += octets;
  }
  // The content is copied out before the erase, which shifts what is left to the front, so the
  // next call finds its own tag at index 0.
  Bytes content(in->begin() + static_cast<std::ptrdiff_t>(at), in->begin() + static_cast<std::ptrdiff_t>(at + len));
  in->erase(in->begin(), in->begin() + static_cast<std::ptrdiff_t>(at + len));
  return content;
}

// Brings a big-endian number to exactly size octets. A DER INTEGER has a leading zero when its top
// bit is set, and loses octets when the value is small: 33 octets with a zero in front become 32,
// and 31 octets gain one zero. The number must have no more than size significant octets, because
// the padding count is an unsigned subtraction.
Bytes Fixed(Bytes number, std::size_t size) {
  while (number.size() > size && number[0] == 0) number.erase(number.begin());
  number.insert(number.begin(), size - number.size(), 0);
  return number;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Appends v with its lowest octet first: 1024 in width 4 becomes 00 04 00 00. A width below the
// value's own size keeps the low octets only, which is how an eight-octet address ends up in a
// four-octet field.
void PutValue(Bytes& blob, std::uint64_t v, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) blob.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// 07 02 | 0001 | algId | algId | the lengths | the address of data.
Bytes ReferenceBlob(plat::ALG_ID algId, std::initializer_list<DWORD> lengths, const Bytes& data, std::size_t width) {
  Bytes blob{PRIVATEKEYBLOB, 2, 1, 0};
  PutValue(blob, algId, 4);
  PutValue(blob, algId, 4);
  for (DWORD length : lengths) PutValue(blob, length, 4);
  // The blob carries only the address, so data must be a live object that is neither changed in
  // size nor destroyed until the import has returned. A temporary passed here would leave the blob
  // pointing at freed memory.
  PutValue(blob, reinterpret_cast<std::uintptr_t>(data.data()), width);
  return blob;
}

constexpr std::size_t kWidth = sizeof(void*);
// The address width of the other kind of process, for the rows to be refused. In a 64-bit process
// the SM2 blob then has 16 + 4 = 20 octets, the size that a 32-bit one takes.
constexpr std::size_t kOtherWidth = kWidth == 8 ? 4 : 8;
// The blobs a provider takes in a 32-bit process (SM2, RSA): four octets of
// address; in a 64-bit one four more.
constexpr std::size_t kSm2BlobSize = kWidth == 4 ? 20 : 24;
// Twelve octets of header and algorithm, then two lengths of four, where SM2 has one: 20 + 4 = 24
// or 20 + 8 = 28. The sizes are written out as literals so that the tests compare the built blob
// with a fixed number.
constexpr std::size_t kRsaBlobSize = kWidth == 4 ? 24 : 28;

class VendorTest : public CryptTest {
 protected:
  // A skip raised in SetUp keeps the test's body from running, so no test below has to ask for the
  // providers itself.
  void SetUp() override {
    CryptTest::SetUp();
    if (!HaveVendorProviders()) GTEST_SKIP() << "our vendor providers; the platform here (Wine) has none";
  }

  // The state before the import. Comparing these blobs with later exports shows which of the two
  // keys an import has replaced.
  struct Container {
    std::u16string name;
    Bytes exchange;  // the public blobs of its keys
    Bytes signature;
  };
  Container MakeContainer(const char16_t* provider, plat::ALG_ID exchangeAlg, plat::ALG_ID signatureAlg, DWORD bits) {
    Container c{NewContainer(provider), {}, {}};
    plat::UniqueCryptProv prov = Open(c.name, provider, CRYPT_NEWKEYSET);
    // CryptGenKey takes the key length in the upper 16 bits of its flags: 256 << 16 asks for a
    // 256-bit key. The key handles end with their statements and the context with the return, so
    // the tests reopen the container by name.
    c.exchange = ExportPublicBlob(GenKey(prov.get(), exchangeAlg, bits << 16).get());
    c.signature = ExportPublicBlob(GenKey(prov.get(), signatureAlg, bits << 16).get());
    return c;
  }
  // Opens the container anew, so the blob shows what the container holds and not what an earlier
  // handle remembers. A missing key is reported and gives an empty blob, which then fails the
  // caller's comparison too.
  Bytes UserKeyBlob(const std::u16string& name, const char16_t* provider, DWORD spec) {
    plat::UniqueCryptProv prov = Open(name, provider);
    plat::UniqueCryptKey key;
    EXPECT_TRUE(plat::CryptGetUserKey(prov.get(), spec, key.put())) << std::hex << LastError();
    return key ? ExportPublicBlob(key.get()) : Bytes{};
  }

  // The counter keeps the files of one test apart even where a stem is used twice. gtest builds a
  // new fixture object for each test, so it starts again from 1.
  std::string NextFile(const char* stem) { return Scratch(stem + std::to_string(++files_)); }

  // The result is the content of the file out, not what openssl prints, so out must be the same
  // path that args give after -out.
  Bytes Openssl(std::vector<std::string> args, const std::string& out) {
    Verdict v = RunOpenssl(args);
    EXPECT_EQ(v.exitCode, 0) << v.output;
    return ReadFile(out);
  }

 private:
  int files_ = 0;
};

// ---- SM2 ----

struct Sm2Case {
  const char* what;
  bool c1c2c3;  // the ciphertext in the older layout
  bool alterDigest;
  std::size_t scalarSize;
  std::size_t width;
  int lengthChange;  // octets added to the ciphertext length in the blob
  bool ok;
};
// gtest finds PrintTo by its name and uses it to show the parameter in messages, where it would
// otherwise dump the struct's octets.
void PrintTo(const Sm2Case& c, std::ostream* os) { *os << '"' << c.what << '"'; }

// Each later row departs from the first in a single setting, so a wrong outcome points to that
// setting.
const Sm2Case kSm2Cases[] = {
    {"C1 C3 C2 imports", false, false, 32, kWidth, 0, true},
    {"C1 C2 C3 fails the digest check", true, false, 32, kWidth, 0, false},
    {"altered digest", false, true, 32, kWidth, 0, false},
    {"plaintext of 31 octets", false, false, 31, kWidth, 0, false},
    {"address field of the other width", false, false, 32, kOtherWidth, 0, false},
    {"length one octet short", false, false, 32, kWidth, -1, false},
};

class Sm2EnvelopeTest : public VendorTest, public ::testing::WithParamInterface<Sm2Case> {};

TEST_P(Sm2EnvelopeTest, ImportsTheScalarOrLeavesTheContainer) {
  const Sm2Case& c = GetParam();
  Container box = MakeContainer(VARNEL_SM2_PROV_W, CALG_SM2_KEYX, CALG_SM2_SIGN, 256);
  // The authority's scalar, and its public point as openssl works it out.
  Bytes scalar(c.scalarSize);
  // A fixed pattern that wraps at 256: octet 18 is 53 + 198 = 251, and octet 19 is 262 - 256 = 6.
  // The first octet, 0x35, keeps the 32-octet value below the order of the SM2 curve, which
  // openssl needs for a valid key.
  for (std::size_t i = 0; i < scalar.size(); ++i) scalar[i] = static_cast<std::uint8_t>(0x35 + 11 * i);
  std::string sec1 = NextFile("sm2-private-");
  std::string spki = NextFile("sm2-public-");
  // Without a public key in the structure, openssl has to derive the point from the scalar. Fixed
  // pads the 31-octet scalar here only; the plaintext encrypted below keeps its 31 octets.
  WriteFile(sec1, Der(0x30, Cat({FromHex("020101"), Der(0x04, Fixed(scalar, 32)),
                                 Der(0xA0, FromHex("06082a811ccf5501822d"))})));
  Bytes publicKeyInfo = Openssl({"ec", "-inform", "DER", "-in", sec1, "-pubout", "-outform", "DER", "-out", spki}, spki);
  ASSERT_GE(publicKeyInfo.size(), 65u);
  // The key info ends with the uncompressed point, 04 | X | Y, so the last 64 octets are the two
  // coordinates.
  Bytes point(publicKeyInfo.end() - 64, publicKeyInfo.end());

  // Encrypted to the container's temporary exchange key.
  std::string temp = NextFile("temp-");
  std::string plain = NextFile("scalar-");
  std::string cipher = NextFile("cipher-");
  WriteText(temp, Sm2PublicKeyPem(box.exchange));
  WriteFile(plain, scalar);
  Bytes der = Openssl({"pkeyutl", "-encrypt", "-pubin", "-inkey", temp, "-in", plain, "-out", cipher}, cipher);
  // openssl writes the SM2 ciphertext as a SEQUENCE of x, y, the digest C3 and the encrypted data
  // C2. Each call consumes its element, so the calls must keep this order.
  Bytes fields = TakeElement(&der, 0x30);
  Bytes x = Fixed(TakeElement(&fields, 0x02), 32);
  Bytes y = Fixed(TakeElement(&fields, 0x02), 32);
  Bytes c3 = TakeElement(&fields, 0x04);
  Bytes c2 = TakeElement(&fields, 0x04);
  // One flipped bit in C3 leaves the point and C2 intact, so the scalar still decrypts and only
  // the digest comparison can tell.
  if (c.alterDigest) c3[5] ^= 0x01;
  Bytes ciphertext = c.c1c2c3 ? Cat({x, y, c2, c3}) : Cat({x, y, c3, c2});
  // The blob counts in bits. For a 32-octet scalar the ciphertext has 64 + 32 + 32 = 128 octets,
  // so 1024; with a change of -1 it is 127 * 8 = 1016. The sum is done in int so that the negative
  // change works before the cast.
  auto bits = static_cast<DWORD>((static_cast<int>(ciphertext.size()) + c.lengthChange) * 8);
  Bytes blob = ReferenceBlob(CALG_SM2_KEYX, {bits}, ciphertext, c.width);
  ASSERT_EQ(blob.size(), 16 + c.width);

  {
    // The container is named although the verify flag is set, and an import through this context
    // still has to change its stored key, as the fresh context below checks.
    plat::UniqueCryptProv prov = Open(box.name, VARNEL_SM2_PROV_W, CRYPT_VERIFYCONTEXT);
    plat::UniqueCryptKey imported;
    plat::BOOL ok = plat::CryptImportKey(prov.get(), blob.data(), static_cast<DWORD>(blob.size()), 0, 0, imported.put());
    ASSERT_EQ(ok != 0, c.ok) << std::hex << LastError();
    if (!c.ok) {
      EXPECT_EQ(LastCode(), NTE_BAD_DATA) << std::hex << LastError();
    } else {
      EXPECT_EQ(blob.size(), kSm2BlobSize) << "the octets the provider took";
      DWORD alg = 0;
      DWORD size = sizeof alg;
      ASSERT_TRUE(plat::CryptGetKeyParam(imported.get(), KP_ALGID, reinterpret_cast<plat::BYTE*>(&alg), &size, 0));
      EXPECT_EQ(alg, CALG_SM2_KEYX);
    }
  }
  Bytes exchange = UserKeyBlob(box.name, VARNEL_SM2_PROV_W, AT_KEYEXCHANGE);
  if (c.ok) {
    // The blob has 12 octets of header and two fields of 64: X starts at 12 and Y at 12 + 64 = 76,
    // which makes 140. Each coordinate fills the first 32 octets of its field, lowest octet first,
    // hence the reversal of openssl's big-endian point.
    ASSERT_EQ(exchange.size(), 140u);
    EXPECT_EQ(Bytes(exchange.begin() + 12, exchange.begin() + 44), Reversed(Bytes(point.begin(), point.begin() + 32)));
    EXPECT_EQ(Bytes(exchange.begin() + 76, exchange.begin() + 108), Reversed(Bytes(point.begin() + 32, point.end())));
  } else {
    EXPECT_EQ(exchange, box.exchange) << "a failed import leaves the temporary key";
  }
  // Checked for every row: neither an accepted nor a refused import may touch the signature key.
  EXPECT_EQ(UserKeyBlob(box.name, VARNEL_SM2_PROV_W, AT_SIGNATURE), box.signature);
}

// The row's text also becomes the test's name, so two rows must not share one; gtest refuses
// duplicate names in a suite.
INSTANTIATE_TEST_SUITE_P(Layouts, Sm2EnvelopeTest, ::testing::ValuesIn(kSm2Cases),
                         [](const ::testing::TestParamInfo<Sm2Case>& p) { return CaseName(p.param.what); });

// ---- RSA ----

struct RsaCase {
  const char* what;
  // The key length that the blob claims. The authority's key has 2048 bits in every row, so 1024
  // contradicts the key inside the envelope.
  DWORD keyBitsField;
  const char* symmetricOid;  // DER of the second OID
  std::size_t sessionKeySize;
  // Encrypts the session key to the authority's own public key, which the container has no private
  // key for.
  bool sessionToOtherKey;
  std::size_t width;
  bool ok;
};
void PrintTo(const RsaCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

// The arc 4929 takes two octets in base 128: a6 41 stands for 38 * 128 + 65.
constexpr char k3DesOid[] = "06092b06010401a6410107";  // 1.3.6.1.4.1.4929.1.7

const RsaCase kRsaCases[] = {
    {"envelope imports", 2048, k3DesOid, 24, false, kWidth, true},
    {"32-octet session key, first 24 used", 2048, k3DesOid, 32, false, kWidth, true},
    {"key length field differs", 1024, k3DesOid, 24, false, kWidth, false},
    {"other symmetric algorithm", 2048, "06092b06010401a6410102", 24, false, kWidth, false},
    {"session key for another key", 2048, k3DesOid, 24, true, kWidth, false},
    {"address field of the other width", 2048, k3DesOid, 24, false, kOtherWidth, false},
};

class RsaEnvelopeTest : public VendorTest, public ::testing::WithParamInterface<RsaCase> {};

TEST_P(RsaEnvelopeTest, ImportsTheKeyOrLeavesTheContainer) {
  const RsaCase& c = GetParam();
  Container box = MakeContainer(VARNEL_RSA_PROV_W, AT_KEYEXCHANGE, AT_SIGNATURE, 2048);
  std::string pem = NextFile("authority-");
  std::string pkcs1 = NextFile("pkcs1-");
  std::string msblob = NextFile("msblob-");
  ASSERT_EQ(RunOpenssl({"genrsa", "-out", pem, "2048"}).exitCode, 0);
  // With -traditional the file is the bare PKCS#1 RSAPrivateKey and not a PKCS#8 wrapping of it;
  // this file is what the envelope encrypts.
  Bytes rsaPrivateKey = Openssl({"rsa", "-in", pem, "-traditional", "-outform", "DER", "-out", pkcs1}, pkcs1);
  // MSBLOB is the layout in which CryptoAPI exports a public key, so the whole blob can be
  // compared with the container's exchange key after the import.
  Bytes authorityPublic = Openssl({"rsa", "-in", pem, "-pubout", "-outform", "MSBLOB", "-out", msblob}, msblob);

  Bytes sessionKey(c.sessionKeySize);
  for (std::size_t i = 0; i < sessionKey.size(); ++i) sessionKey[i] = static_cast<std::uint8_t>(0xA1 ^ (i * 13));
  std::string plain = NextFile("session-");
  std::string sessionCipher = NextFile("session-cipher-");
  std::string to = NextFile("to-");
  WriteFile(plain, sessionKey);
  WriteText(to, RsaPublicKeyPem(c.sessionToOtherKey ? authorityPublic : box.exchange));
  Bytes encryptedSession =
      Openssl({"pkeyutl", "-encrypt", "-pubin", "-inkey", to, "-in", plain, "-out", sessionCipher}, sessionCipher);
  std::string keyCipher = NextFile("key-cipher-");
  // Triple DES takes three keys of eight octets. A 32-octet session key travels whole in the
  // envelope, but its last eight octets take no part in the encryption.
  Bytes des3Key(sessionKey.begin(), sessionKey.begin() + 24);
  // In openssl, des-ede3 is the ECB mode, so no IV is given, and enc pads the plaintext to a
  // multiple of eight octets by default.
  Bytes encryptedKey =
      Openssl({"enc", "-des-ede3", "-K", Hex(des3Key), "-nosalt", "-in", pkcs1, "-out", keyCipher}, keyCipher);
  Bytes structure = Der(0x30, Cat({FromHex("020101"), FromHex("06092a864886f70d010101"), FromHex(c.symmetricOid),
                                   Der(0x04, encryptedSession), Der(0x04, encryptedKey)}));
  Bytes blob = ReferenceBlob(CALG_RSA_KEYX, {c.keyBitsField, static_cast<DWORD>(structure.size() * 8)}, structure,
                             c.width);
  ASSERT_EQ(blob.size(), 20 + c.width);

  {
    plat::UniqueCryptProv prov = Open(box.name, VARNEL_RSA_PROV_W);
    plat::UniqueCryptKey imported;
    plat::BOOL ok = plat::CryptImportKey(prov.get(), blob.data(), static_cast<DWORD>(blob.size()), 0,
                                         CRYPT_EXPORTABLE, imported.put());
    ASSERT_EQ(ok != 0, c.ok) << std::hex << LastError();
    if (!c.ok) {
      EXPECT_EQ(LastCode(), NTE_BAD_DATA) << std::hex << LastError();
    } else {
      EXPECT_EQ(blob.size(), kRsaBlobSize) << "the octets the provider took";
    }
  }
  Bytes exchange = UserKeyBlob(box.name, VARNEL_RSA_PROV_W, AT_KEYEXCHANGE);
  EXPECT_EQ(exchange, c.ok ? authorityPublic : box.exchange);
  EXPECT_EQ(UserKeyBlob(box.name, VARNEL_RSA_PROV_W, AT_SIGNATURE), box.signature);
}

INSTANTIATE_TEST_SUITE_P(Envelopes, RsaEnvelopeTest, ::testing::ValuesIn(kRsaCases),
                         [](const ::testing::TestParamInfo<RsaCase>& p) { return CaseName(p.param.what); });

// ---- Certificates ----

struct CertificateCase {
  const char* what;
  const char16_t* provider;
  plat::ALG_ID exchangeAlg;
  DWORD openFlags;  // how the certificate's installation opens the container
};
void PrintTo(const CertificateCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

const CertificateCase kCertificateCases[] = {
    {"SM2 under the verify flag", VARNEL_SM2_PROV_W, CALG_SM2_KEYX, CRYPT_VERIFYCONTEXT},
    {"RSA vendor", VARNEL_RSA_PROV_W, CALG_RSA_KEYX, 0},
};

class VendorCertificateTest : public VendorTest, public ::testing::WithParamInterface<CertificateCase> {
 protected:
  // Asks for the size first, then for the data. A failure of the first call is an expected
  // outcome, handed back as an empty result with its code in error; once a size is known, a
  // failing read is a test failure.
  Bytes KeyCertificate(plat::HCRYPTKEY key, std::int32_t* error) {
    DWORD size = 0;
    if (!plat::CryptGetKeyParam(key, KP_CERTIFICATE, nullptr, &size, 0)) {
      *error = LastCode();
      return {};
    }
    Bytes der(size);
    EXPECT_TRUE(plat::CryptGetKeyParam(key, KP_CERTIFICATE, der.data(), &size, 0));
    *error = 0;
    return der;
  }
};

TEST_P(VendorCertificateTest, KeptWithTheKeyAndCopiedIntoMy) {
  const CertificateCase& c = GetParam();
  std::u16string name = NewContainer(c.provider);
  { Open(name, c.provider, CRYPT_NEWKEYSET); }
  // Declared outside the block because it is compared again after the context that stored it has
  // closed.
  Bytes certificate;
  {
    plat::UniqueCryptProv prov = Open(name, c.provider, c.openFlags);
    plat::UniqueCryptKey key = GenKey(prov.get(), c.exchangeAlg, 0);
    std::int32_t error = 0;
    EXPECT_TRUE(KeyCertificate(key.get(), &error).empty());
    EXPECT_EQ(error, NTE_NOT_FOUND);

    // openssl certifies the key, under a signer of its own; and another key.
    const Bytes publicBlob = ExportPublicBlob(key.get());
    const std::string publicPem = NextFile("cert-pub-");
    WriteText(publicPem, c.exchangeAlg == CALG_SM2_KEYX ? Sm2PublicKeyPem(publicBlob) : RsaPublicKeyPem(publicBlob));
    const std::string signerKey = NextFile("cert-signer-");
    const std::string foreignPath = NextFile("cert-foreign-");
    // This command has to come first: it also writes signerKey, which signs the container's
    // certificate below. Its own certificate is valid but holds the signer's key, so it serves as
    // the one to be refused.
    const Bytes foreign = Openssl({"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", signerKey, "-subj",
                                   "/CN=vendor " + RandomName(), "-days", "2", "-outform", "DER", "-out", foreignPath},
                                  foreignPath);
    const std::string certPath = NextFile("cert-");
    // With -force_pubkey the certificate carries the container's public key under another key's
    // signature, so the container's private key is not needed to make it.
    certificate = Openssl({"x509", "-new", "-force_pubkey", publicPem, "-key", signerKey, "-subj",
                           "/CN=vendor " + RandomName(), "-days", "2", "-outform", "DER", "-out", certPath},
                          certPath);
    ASSERT_FALSE(certificate.empty());

    Bytes longer = certificate;
    longer.push_back(0);
    // The length is kept apart from der so that a row can claim less than it holds. 30 03 02 01 00
    // is well-formed DER with a matching length of 5, so it must be refused for its content.
    const struct {
      const char* what;
      Bytes der;
      DWORD length;
      std::int32_t code;
    } kRefused[] = {
        {"no certificate", FromHex("3003020100"), 5, NTE_BAD_DATA},
        {"one octet short of its header", certificate, static_cast<DWORD>(certificate.size() - 1), NTE_BAD_DATA},
        {"one octet past its header", longer, static_cast<DWORD>(longer.size()), NTE_BAD_DATA},
        {"another key's", foreign, static_cast<DWORD>(foreign.size()), NTE_BAD_PUBLIC_KEY},
    };
    // The refusals run before the certificate is accepted. The key has none yet, so an empty read
    // afterwards proves that the refused one was not stored.
    for (const auto& r : kRefused) {
      EXPECT_FALSE(plat::CryptSetKeyCertificate(key.get(), r.der.data(), r.length)) << r.what;
      EXPECT_EQ(LastCode(), r.code) << r.what;
      EXPECT_TRUE(KeyCertificate(key.get(), &error).empty()) << r.what << " was kept";
    }
    // Our providers behind the platform layer take it only with its length:
    // the platform's form carries none. A CSP is given the pointer alone and
    // reads as far as the header says, as the platform's providers do.
    if (!kUnderWine) {
      EXPECT_FALSE(plat::CryptSetKeyParam(key.get(), KP_CERTIFICATE, certificate.data(), 0));
      EXPECT_EQ(LastCode(), NTE_BAD_TYPE);
    }
    ASSERT_TRUE(plat::CryptSetKeyCertificate(key.get(), certificate.data(), static_cast<DWORD>(certificate.size())))
        << std::hex << LastError();
  }
  // Kept: another context reads it back.
  plat::UniqueCryptProv prov = Open(name, c.provider, c.openFlags);
  plat::UniqueCryptKey key;
  ASSERT_TRUE(plat::CryptGetUserKey(prov.get(), AT_KEYEXCHANGE, key.put()));
  std::int32_t error = 0;
  EXPECT_EQ(KeyCertificate(key.get(), &error), certificate) << std::hex << error;

  // Copied: the user's MY store holds it, naming this container's key.
  plat::UniqueCertStore store(
      plat::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, u"MY"));
  ASSERT_TRUE(store);
  plat::UniqueCertContext found;
  // Each call frees the context passed to it and returns the next. Leaving the loop early skips
  // that, so the match is duplicated for found and the enumeration's own context is freed by hand.
  for (const plat::CERT_CONTEXT* ctx = nullptr; (ctx = plat::CertEnumCertificatesInStore(store.get(), ctx)) != nullptr;) {
    if (Bytes(ctx->pbCertEncoded, ctx->pbCertEncoded + ctx->cbCertEncoded) == certificate) {
      found.reset(plat::CertDuplicateCertificateContext(ctx));
      plat::CertFreeCertificateContext(ctx);
      break;
    }
  }
  ASSERT_TRUE(found) << "the certificate is in MY";
  DWORD size = 0;
  ASSERT_TRUE(plat::CertGetCertificateContextProperty(found.get(), CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size));
  // 64-bit words give the alignment that the structure's pointers need, and the division is
  // rounded up: 100 octets take 13 words. The structure's strings lie in the same buffer, so
  // storage must outlive info.
  std::vector<std::uint64_t> storage(size / 8 + 1);
  ASSERT_TRUE(plat::CertGetCertificateContextProperty(found.get(), CERT_KEY_PROV_INFO_PROP_ID, storage.data(), &size));
  const auto* info = reinterpret_cast<const plat::CRYPT_KEY_PROV_INFO*>(storage.data());
  EXPECT_EQ(std::u16string(info->pwszContainerName), name);
  EXPECT_EQ(std::u16string(info->pwszProvName), c.provider);
  EXPECT_EQ(info->dwProvType, PROV_RSA_FULL);
  EXPECT_EQ(info->dwKeySpec, AT_KEYEXCHANGE);

  // A new key of the spec does not inherit the old key's certificate.
  plat::UniqueCryptKey fresh = GenKey(prov.get(), c.exchangeAlg, 0);
  EXPECT_TRUE(KeyCertificate(fresh.get(), &error).empty());
  EXPECT_EQ(error, NTE_NOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(Providers, VendorCertificateTest, ::testing::ValuesIn(kCertificateCases),
                         [](const ::testing::TestParamInfo<CertificateCase>& p) { return CaseName(p.param.what); });

}  // namespace
}  // namespace crypto_test
