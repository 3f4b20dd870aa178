// Key pairs: generation rules per provider, what is exported and imported,
// and who may take a private key out.
#include "CryptTestSupport.h"

namespace crypto_test {
namespace {

using plat::ALG_ID;
using plat::DWORD;

// One CryptGenKey call and its outcome. In refused rows keySpec and bits are 0 and are not looked
// at.
struct GenCase {
  const char* what;
  const char16_t* provider;
  // Either a key spec (AT_KEYEXCHANGE, AT_SIGNATURE) or an algorithm identifier; both forms end in
  // one of the two key slots.
  ALG_ID alg;
  // The upper 16 bits carry the key length and the lower ones the CRYPT_ flags; an upper half of 0
  // asks for the provider's default length.
  DWORD flags;
  std::int32_t error;    // 0: success
  DWORD keySpec;  // the spec the key lands in
  DWORD bits;     // as the public blob reports it
  Where where;
};
void PrintTo(const GenCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

// The refused lengths each break one rule: 1028 bits are 128.5 octets, 256 is whole octets but too
// short, and 16392 = 16384 + 8 is whole octets but too long. The Base provider limits exchange
// keys more tightly than signature keys, so 2048 appears twice with different outcomes. Key spec 3
// lies just past AT_KEYEXCHANGE (1) and AT_SIGNATURE (2).
const GenCase kGenCases[] = {
    {"Base exchange default", MS_DEF_PROV_W, AT_KEYEXCHANGE, 0, 0, AT_KEYEXCHANGE, 512, Where::Everywhere},
    {"Base exchange 1024", MS_DEF_PROV_W, AT_KEYEXCHANGE, 1024u << 16, 0, AT_KEYEXCHANGE, 1024, Where::Everywhere},
    {"Base exchange 2048 refused", MS_DEF_PROV_W, AT_KEYEXCHANGE, 2048u << 16, NTE_BAD_DATA, 0, 0, Where::Everywhere},
    {"Base signature 2048", MS_DEF_PROV_W, AT_SIGNATURE, 2048u << 16, 0, AT_SIGNATURE, 2048, Where::Everywhere},
    {"Enhanced default", MS_ENHANCED_PROV_W, AT_KEYEXCHANGE, CRYPT_EXPORTABLE, 0, AT_KEYEXCHANGE, 1024,
     Where::Everywhere},
    {"Enhanced by ALG_ID", MS_ENHANCED_PROV_W, CALG_RSA_SIGN, 1024u << 16, 0, AT_SIGNATURE, 1024, Where::Everywhere},
    {"AES 2048 exportable", MS_ENH_RSA_AES_PROV_W, AT_KEYEXCHANGE, (2048u << 16) | CRYPT_EXPORTABLE, 0,
     AT_KEYEXCHANGE, 2048, Where::Everywhere},
    {"length not whole octets", MS_ENHANCED_PROV_W, AT_KEYEXCHANGE, 1028u << 16, NTE_BAD_DATA, 0, 0,
     Where::Everywhere},
    {"length too short", MS_ENHANCED_PROV_W, AT_KEYEXCHANGE, 256u << 16, NTE_BAD_DATA, 0, 0, Where::Everywhere},
    {"length too long", MS_ENHANCED_PROV_W, AT_SIGNATURE, 16392u << 16, NTE_BAD_DATA, 0, 0, Where::Everywhere},
    {"SM2 ALG_ID in RSA provider", MS_ENHANCED_PROV_W, CALG_SM2_KEYX, 0, NTE_BAD_ALGID, 0, 0, Where::Everywhere},
    {"no such key spec", MS_ENHANCED_PROV_W, 3, 0, NTE_BAD_ALGID, 0, 0, Where::Everywhere},
    {"unsupported flags", MS_ENHANCED_PROV_W, AT_KEYEXCHANGE, 0x4000, NTE_BAD_FLAGS, 0, 0, Where::OwnProviders},
    {"SM2 exchange", VARNEL_SM2_PROV_W, CALG_SM2_KEYX, 256u << 16, 0, AT_KEYEXCHANGE, 256, Where::VendorProviders},
    {"SM2 signature default", VARNEL_SM2_PROV_W, CALG_SM2_SIGN, 0, 0, AT_SIGNATURE, 256, Where::VendorProviders},
    {"SM2 other length", VARNEL_SM2_PROV_W, CALG_SM2_SIGN, 512u << 16, NTE_BAD_DATA, 0, 0, Where::VendorProviders},
    {"SM2 by key spec", VARNEL_SM2_PROV_W, AT_KEYEXCHANGE, 0, 0, AT_KEYEXCHANGE, 256, Where::VendorProviders},
    {"RSA in SM2 provider", VARNEL_SM2_PROV_W, CALG_RSA_KEYX, 0, NTE_BAD_ALGID, 0, 0, Where::VendorProviders},
};

// Tells the two layouts apart by size alone. An RSA public blob is 20 octets plus the modulus, so
// a 960-bit RSA key would also give 140 and be read at the wrong offset; keep that length out of
// the table.
DWORD BlobBits(const Bytes& blob) {
  // RSAPUBKEY.bitlen, or the SM2 blob's bit length, both at offset 12 / 8.
  std::size_t at = blob.size() == 140 ? 8 : 12;
  return Dword(blob.data() + at);
}

class GenKeyTest : public CryptTest, public ::testing::WithParamInterface<GenCase> {};

// Each row works in a fresh container. A refused row must give the expected code and leave nothing
// behind; an accepted one must fill exactly the slot named by keySpec.
TEST_P(GenKeyTest, FollowsTheProvidersRules) {
  const GenCase& c = GetParam();
  if (!Runs(c.where)) {
    GTEST_SKIP() << "checks our own providers; the platform (Wine) has no SM2 provider and other flag rules";
  }
  std::u16string name = NewContainer(c.provider);
  plat::UniqueCryptProv prov = Open(name, c.provider, CRYPT_NEWKEYSET);
  plat::UniqueCryptKey key;
  plat::BOOL ok = plat::CryptGenKey(prov.get(), c.alg, c.flags, key.put());
  if (c.error != 0) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(LastCode(), c.error) << std::hex << LastError();
    // A refused generation leaves the container as it was: without keys,
    // and gone once the caller deletes it as the request code does.
    for (DWORD spec : {AT_KEYEXCHANGE, AT_SIGNATURE}) {
      plat::UniqueCryptKey none;
      EXPECT_FALSE(plat::CryptGetUserKey(prov.get(), spec, none.put()));
      EXPECT_EQ(LastCode(), NTE_NO_KEY);
    }
    // The open handle is given up first, so that the deletion below does not act on a container
    // still in use here.
    prov.reset();
    plat::HCRYPTPROV h = 0;
    // With CRYPT_DELETEKEYSET the call yields no usable handle, so h is not released afterwards.
    ASSERT_TRUE(plat::CryptAcquireContextW(&h, name.c_str(), c.provider, TypeOf(c.provider), CRYPT_DELETEKEYSET));
    // Flags of 0 open an existing container and do not create one, so NTE_BAD_KEYSET shows that
    // the deletion took effect.
    EXPECT_FALSE(plat::CryptAcquireContextW(&h, name.c_str(), c.provider, TypeOf(c.provider), 0));
    EXPECT_EQ(LastCode(), NTE_BAD_KEYSET);
    return;
  }
  ASSERT_TRUE(ok) << std::hex << LastError();
  Bytes blob = ExportPublicBlob(key.get());
  EXPECT_EQ(BlobBits(blob), c.bits);
  // The key is the container's key of its spec, and of no other.
  plat::UniqueCryptKey user;
  ASSERT_TRUE(plat::CryptGetUserKey(prov.get(), c.keySpec, user.put())) << std::hex << LastError();
  // Comparing whole blobs covers the header's algorithm as well as the modulus, so a key stored
  // under the wrong spec would show here too.
  EXPECT_EQ(ExportPublicBlob(user.get()), blob);
  plat::UniqueCryptKey other;
  EXPECT_FALSE(plat::CryptGetUserKey(prov.get(), c.keySpec == AT_SIGNATURE ? AT_KEYEXCHANGE : AT_SIGNATURE,
                                     other.put()));
  EXPECT_EQ(LastCode(), NTE_NO_KEY);
}

INSTANTIATE_TEST_SUITE_P(Rules, GenKeyTest, ::testing::ValuesIn(kGenCases),
                         [](const ::testing::TestParamInfo<GenCase>& p) { return CaseName(p.param.what); });

class KeyTest : public CryptTest {
 protected:
  // Exports without an encrypting key. A refusal is expected from the size query: the result is
  // then empty and *error holds the code, otherwise *error is 0. Both paths write through error,
  // so it must not be null.
  Bytes ExportPrivate(plat::HCRYPTKEY key, std::int32_t* error) {
    DWORD size = 0;
    if (!plat::CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, nullptr, &size)) {
      *error = LastCode();
      return {};
    }
    Bytes blob(size);
    EXPECT_TRUE(plat::CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, blob.data(), &size)) << std::hex << LastError();
    blob.resize(size);
    *error = 0;
    return blob;
  }
};

TEST_F(KeyTest, RsaPublicBlobLayout) {
  std::u16string name = NewContainer(MS_ENHANCED_PROV_W);
  plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
  for (DWORD spec : {AT_KEYEXCHANGE, AT_SIGNATURE}) {
    Bytes blob = ExportPublicBlob(GenKey(prov.get(), spec, 1024u << 16).get());
    // 8 octets of BLOBHEADER and 12 of RSAPUBKEY, then the modulus of 1024 / 8 = 128.
    ASSERT_EQ(blob.size(), 20u + 128u);
    Bytes header(blob.begin(), blob.begin() + 20);
    // The algorithm is stored low byte first: 00 a4 00 00 is 0xa400, CALG_RSA_KEYX, and 00 24 00
    // 00 is 0x2400, CALG_RSA_SIGN.
    std::string alg = spec == AT_KEYEXCHANGE ? "00a40000" : "00240000";
    // Blob type 6 and version 2, the algorithm, "RSA1", the bit length 0x400 = 1024, and the
    // exponent 0x10001 = 65537, the numbers low byte first.
    EXPECT_EQ(Hex(header), "06020000" + alg + "52534131" + "00040000" + "01000100");
    // A set top bit also shows that the modulus really has 1024 bits and no leading zeros.
    EXPECT_EQ(blob.back() & 0x80, 0x80) << "the modulus ends in its most significant byte";
  }
}

TEST_F(KeyTest, PrivateKeysLeaveOnlyWhenExportable) {
  std::u16string name = NewContainer(MS_ENHANCED_PROV_W);
  plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
  // One key without CRYPT_EXPORTABLE and one with it share the container, so the permission has to
  // be kept per key, not per container.
  GenKey(prov.get(), AT_SIGNATURE, 1024u << 16);
  GenKey(prov.get(), AT_KEYEXCHANGE, (1024u << 16) | CRYPT_EXPORTABLE);
  prov.reset();
  // Reopened, so that what the store kept is what is tested.
  prov = Open(name, MS_ENHANCED_PROV_W);
  plat::UniqueCryptKey sign;
  plat::UniqueCryptKey exchange;
  ASSERT_TRUE(plat::CryptGetUserKey(prov.get(), AT_SIGNATURE, sign.put()));
  ASSERT_TRUE(plat::CryptGetUserKey(prov.get(), AT_KEYEXCHANGE, exchange.put()));
  std::int32_t error = 0;
  // The provider refuses even to tell the size of a key that may not leave, so no partial data is
  // involved.
  EXPECT_TRUE(ExportPrivate(sign.get(), &error).empty());
  EXPECT_EQ(error, NTE_BAD_KEY_STATE);

  Bytes blob = ExportPrivate(exchange.get(), &error);
  ASSERT_EQ(error, 0) << std::hex << error;
  // The fields after the header add up to 9/16 of the bit length: modulus 128, the two primes, two
  // exponents and coefficient 64 each, private exponent 128, together 576, and 596 with the
  // header.
  ASSERT_EQ(blob.size(), 20u + 9u * 1024u / 16u);
  // Blob type 7 and the magic "RSA2" mark a private key; the rest of the header is laid out as in
  // the public blob.
  EXPECT_EQ(Hex(Bytes(blob.begin(), blob.begin() + 16)), "0702000000a400005253413200040000");
  // The judge reads the blob as the platform's format and checks the key.
  std::string path = Scratch("private.blob");
  WriteFile(path, blob);
  Verdict v = RunOpenssl({"rsa", "-inform", "MSBLOB", "-in", path, "-check", "-noout"});
  EXPECT_EQ(v.exitCode, 0) << v.output;
  EXPECT_NE(v.output.find("RSA key ok"), std::string::npos) << v.output;
  // Its public half is the container's public key.
  std::string pub = Scratch("public.blob");
  WriteFile(pub, ExportPublicBlob(exchange.get()));
  Verdict modulusOfPrivate = RunOpenssl({"rsa", "-inform", "MSBLOB", "-in", path, "-modulus", "-noout"});
  Verdict modulusOfPublic = RunOpenssl({"rsa", "-pubin", "-inform", "MSBLOB", "-in", pub, "-modulus", "-noout"});
  // Comparing the printed moduli ties the two exports together without parsing either blob here.
  EXPECT_EQ(modulusOfPrivate.output, modulusOfPublic.output);
  // Two failed runs could print the same text and compare equal; finding "Modulus=" rules that
  // out.
  EXPECT_NE(modulusOfPublic.output.find("Modulus="), std::string::npos) << modulusOfPublic.output;
}

TEST_F(KeyTest, PrivateBlobFromOpensslImportsAsExchangeKey) {
  std::string pem = Scratch("key.pem");
  std::string blobPath = Scratch("key.blob");
  ASSERT_EQ(RunOpenssl({"genrsa", "-out", pem, "1024"}).exitCode, 0);
  ASSERT_EQ(RunOpenssl({"rsa", "-in", pem, "-outform", "MSBLOB", "-out", blobPath}).exitCode, 0);
  Bytes blob = ReadFile(blobPath);
  // The same 596 octets as a 1024-bit private key exported by the provider: 20 of header and 576
  // of numbers.
  ASSERT_EQ(blob.size(), 596u);

  std::u16string name = NewContainer(MS_ENHANCED_PROV_W);
  plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
  plat::UniqueCryptKey imported;
  // The blob is not encrypted, so no decrypting key is passed. CRYPT_EXPORTABLE is needed for the
  // later ExportPrivate; without it the reopened key could not be compared.
  ASSERT_TRUE(plat::CryptImportKey(prov.get(), blob.data(), static_cast<DWORD>(blob.size()), 0, CRYPT_EXPORTABLE,
                                   imported.put()))
      << std::hex << LastError();
  // Closing and reopening the container makes the following checks read the stored key, not the
  // imported handle.
  prov.reset();
  prov = Open(name, MS_ENHANCED_PROV_W);
  plat::UniqueCryptKey exchange;
  ASSERT_TRUE(plat::CryptGetUserKey(prov.get(), AT_KEYEXCHANGE, exchange.put())) << std::hex << LastError();
  std::int32_t error = 0;
  // The whole blob is compared, header included, so the key must also keep its exchange algorithm.
  EXPECT_EQ(ExportPrivate(exchange.get(), &error), blob) << "the key comes back out as it went in";

  // A signature by the imported key verifies under openssl's own key.
  Bytes data{'i', 'm', 'p', 'o', 'r', 't'};
  Bytes sig = SignData(prov.get(), CALG_SHA1, AT_KEYEXCHANGE, data);
  std::string in = Scratch("signed.bin");
  std::string sigPath = Scratch("sig");
  WriteFile(in, data);
  // The platform gives signatures low byte first, while openssl reads them high byte first;
  // unreversed, even a correct signature would fail.
  WriteFile(sigPath, Reversed(sig));
  // The original PEM file, not anything exported, is used to verify, so a damaged import cannot
  // confirm itself.
  Verdict v = RunOpenssl({"dgst", "-sha1", "-prverify", pem, "-signature", sigPath, in});
  EXPECT_NE(v.output.find("Verified OK"), std::string::npos) << v.output;
}

TEST_F(KeyTest, PublicBlobImportsAsKeyOfNoContainer) {
  std::u16string name = NewContainer(MS_ENHANCED_PROV_W);
  plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
  // The key handle is a temporary and closes at the end of this statement; the exported blob is
  // all that is carried on.
  Bytes blob = ExportPublicBlob(GenKey(prov.get(), AT_SIGNATURE, 1024u << 16).get());
  // A second, empty container receives the import. In the first one the signature slot is already
  // filled, and the NTE_NO_KEY check below would prove nothing.
  std::u16string otherName = NewContainer(MS_ENHANCED_PROV_W);
  plat::UniqueCryptProv other = Open(otherName, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
  plat::UniqueCryptKey key;
  ASSERT_TRUE(plat::CryptImportKey(other.get(), blob.data(), static_cast<DWORD>(blob.size()), 0, 0, key.put()));
  EXPECT_EQ(ExportPublicBlob(key.get()), blob);
  plat::UniqueCryptKey none;
  // The imported public key lives by its handle alone: it can be exported again, but it does not
  // take the container's signature slot.
  EXPECT_FALSE(plat::CryptGetUserKey(other.get(), AT_SIGNATURE, none.put()));
  EXPECT_EQ(LastCode(), NTE_NO_KEY);
}

TEST_F(KeyTest, ExportErrors) {
  std::u16string name = NewContainer(MS_ENHANCED_PROV_W);
  plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
  plat::UniqueCryptKey key = GenKey(prov.get(), AT_SIGNATURE, 1024u << 16);
  // Far below the 148 octets needed (20 of header and 128 of modulus), so the call must refuse and
  // put the needed size in size.
  Bytes small(10);
  DWORD size = static_cast<DWORD>(small.size());
  EXPECT_FALSE(plat::CryptExportKey(key.get(), 0, PUBLICKEYBLOB, 0, small.data(), &size));
  EXPECT_EQ(LastError(), ERROR_MORE_DATA);
  EXPECT_EQ(size, 148u) << "the size needed comes back";
  // 99 is no blob type, and the refusal has to come at the size query, before there is any buffer.
  EXPECT_FALSE(plat::CryptExportKey(key.get(), 0, 99, 0, nullptr, &size));
  EXPECT_EQ(LastCode(), NTE_BAD_TYPE);
  // Without a place for the size the call can report nothing, so a null pointer there is refused
  // even when no data is wanted.
  EXPECT_FALSE(plat::CryptExportKey(key.get(), 0, PUBLICKEYBLOB, 0, nullptr, nullptr));
  EXPECT_EQ(LastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(KeyTest, PublicKeyInfoHoldsRsaPublicKey) {
  std::u16string name = NewContainer(MS_ENHANCED_PROV_W);
  plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
  Bytes blob = ExportPublicBlob(GenKey(prov.get(), AT_KEYEXCHANGE, 1024u << 16).get());
  constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
  DWORD size = 0;
  ASSERT_TRUE(plat::CryptExportPublicKeyInfo(prov.get(), AT_KEYEXCHANGE, kEncoding, nullptr, &size));
  // Kept apart from size, which the successful call further down still needs; the failing call may
  // overwrite the value it is given.
  DWORD tooSmall = size - 1;
  // size / 8 + 1 words cover size octets for each remainder: 200 gives 26 words, or 208 octets,
  // and 201 to 207 give the same.
  std::vector<std::uint64_t> storage(size / 8 + 1);  // aligned for the structure
  auto* info = reinterpret_cast<plat::CERT_PUBLIC_KEY_INFO*>(storage.data());
  EXPECT_FALSE(plat::CryptExportPublicKeyInfo(prov.get(), AT_KEYEXCHANGE, kEncoding, info, &tooSmall));
  EXPECT_EQ(LastError(), ERROR_MORE_DATA);
  ASSERT_TRUE(plat::CryptExportPublicKeyInfo(prov.get(), AT_KEYEXCHANGE, kEncoding, info, &size));
  EXPECT_STREQ(info->Algorithm.pszObjId, "1.2.840.113549.1.1.1");
  EXPECT_EQ(info->PublicKey.cUnusedBits, 0u);
  // The bits are the DER RSAPublicKey of the key the blob describes.
  Bytes modulus = Reversed(Bytes(blob.begin() + 20, blob.end()));
  // Builds the expected SEQUENCE of two INTEGERs, modulus then exponent 65537. The blob holds the
  // modulus low byte first, so it was reversed above, as DER wants the high byte first.
  Bytes expected = Der(0x30, [&] {
    Bytes c = DerUnsigned(modulus);
    Bytes e = DerUnsigned({0x01, 0x00, 0x01});
    c.insert(c.end(), e.begin(), e.end());
    return c;
  }());
  EXPECT_EQ(Bytes(info->PublicKey.pbData, info->PublicKey.pbData + info->PublicKey.cbData), expected);
  auto* begin = reinterpret_cast<plat::BYTE*>(storage.data());
  // The pointers inside the structure lead back into the same buffer, so one allocation holds it
  // all, and info is valid as long as storage is.
  EXPECT_TRUE(info->PublicKey.pbData > begin && info->PublicKey.pbData < begin + size) << "self-contained";

  DWORD none = 0;
  // Only the exchange key was generated, so asking for the signature key must fail at the size
  // query.
  EXPECT_FALSE(plat::CryptExportPublicKeyInfo(prov.get(), AT_SIGNATURE, kEncoding, nullptr, &none));
  EXPECT_EQ(LastCode(), NTE_NO_KEY);
}

// Shared by the SM2 tests: each is skipped as a whole where no vendor provider exists.
class Sm2KeyTest : public CryptTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, since the tests use its helpers; a skip raised in SetUp keeps
    // the test body from running.
    CryptTest::SetUp();
    if (!HaveVendorProviders()) GTEST_SKIP() << "SM2 needs a vendor provider; the platform here (Wine) has none";
  }
};

TEST_F(Sm2KeyTest, PublicBlobIs140Octets) {
  std::u16string name = NewContainer(VARNEL_SM2_PROV_W);
  plat::UniqueCryptProv prov = Open(name, VARNEL_SM2_PROV_W, CRYPT_NEWKEYSET);
  for (ALG_ID alg : {CALG_SM2_KEYX, CALG_SM2_SIGN}) {
    Bytes blob = ExportPublicBlob(GenKey(prov.get(), alg, 256u << 16).get());
    // 8 octets of header, 4 of bit length, then 64 for each of the two coordinates.
    ASSERT_EQ(blob.size(), 140u);
    // The two algorithms differ in a single octet, be for exchange and 3e for signature; the last
    // four octets are the bit length 0x100 = 256, low byte first.
    EXPECT_EQ(Hex(Bytes(blob.begin(), blob.begin() + 12)),
              std::string("06020000") + (alg == CALG_SM2_KEYX ? "00be0000" : "003e0000") + "00010000");
    // Each coordinate is 32 octets in a 64-octet field: X at 12 to 43 with padding up to 75, Y at
    // 76 to 107 with padding up to 139.
    EXPECT_EQ(Bytes(blob.begin() + 44, blob.begin() + 76), Bytes(32)) << "X field: 32 octets after X are zero";
    EXPECT_EQ(Bytes(blob.begin() + 108, blob.end()), Bytes(32)) << "Y field: 32 octets after Y are zero";
    // The coordinates are those of the key the public-key export shows. The
    // platform's encoder (crypt32) knows no SM2 key: only ours exports it.
    if (kUnderWine) continue;
    DWORD size = 0;
    ASSERT_TRUE(plat::CryptExportPublicKeyInfo(prov.get(), alg == CALG_SM2_KEYX ? AT_KEYEXCHANGE : AT_SIGNATURE,
                                               X509_ASN_ENCODING, nullptr, &size));
    std::vector<std::uint64_t> storage(size / 8 + 1);
    auto* info = reinterpret_cast<plat::CERT_PUBLIC_KEY_INFO*>(storage.data());
    ASSERT_TRUE(plat::CryptExportPublicKeyInfo(prov.get(), alg == CALG_SM2_KEYX ? AT_KEYEXCHANGE : AT_SIGNATURE,
                                               X509_ASN_ENCODING, info, &size));
    // The identifier is the general one for elliptic-curve public keys.
    EXPECT_STREQ(info->Algorithm.pszObjId, "1.2.840.10045.2.1");
    Bytes point(info->PublicKey.pbData, info->PublicKey.pbData + info->PublicKey.cbData);
    // An uncompressed point: one leading octet, then 32 of X and 32 of Y.
    ASSERT_EQ(point.size(), 65u);
    // The point holds its coordinates high byte first and the blob low byte first, so one side is
    // reversed before comparing.
    EXPECT_EQ(Reversed(Bytes(point.begin() + 1, point.begin() + 33)), Bytes(blob.begin() + 12, blob.begin() + 44));
    EXPECT_EQ(Reversed(Bytes(point.begin() + 33, point.end())), Bytes(blob.begin() + 76, blob.begin() + 108));
  }
}

TEST_F(Sm2KeyTest, VerifyContextOpensNamedContainerWithItsKeys) {
  std::u16string name = NewContainer(VARNEL_SM2_PROV_W);
  Bytes blob;
  {
    // The inner scope closes the creating handle, so the key read back below has to come from the
    // stored container.
    plat::UniqueCryptProv prov = Open(name, VARNEL_SM2_PROV_W, CRYPT_NEWKEYSET);
    blob = ExportPublicBlob(GenKey(prov.get(), CALG_SM2_KEYX, 0).get());
  }
  // CRYPT_VERIFYCONTEXT usually goes without a container name; here the name is given too, and the
  // provider must open that container with its keys.
  plat::UniqueCryptProv prov = Open(name, VARNEL_SM2_PROV_W, CRYPT_VERIFYCONTEXT);
  plat::UniqueCryptKey key;
  ASSERT_TRUE(plat::CryptGetUserKey(prov.get(), AT_KEYEXCHANGE, key.put())) << std::hex << LastError();
  EXPECT_EQ(ExportPublicBlob(key.get()), blob);
}

TEST_F(Sm2KeyTest, PrivateKeysDoNotLeave) {
  std::u16string name = NewContainer(VARNEL_SM2_PROV_W);
  plat::UniqueCryptProv prov = Open(name, VARNEL_SM2_PROV_W, CRYPT_NEWKEYSET);
  // Flags of 0 ask for the default length and leave out CRYPT_EXPORTABLE; the export must then be
  // refused at the size query.
  plat::UniqueCryptKey key = GenKey(prov.get(), CALG_SM2_SIGN, 0);
  DWORD size = 0;
  EXPECT_FALSE(plat::CryptExportKey(key.get(), 0, PRIVATEKEYBLOB, 0, nullptr, &size));
  EXPECT_EQ(LastCode(), NTE_BAD_KEY_STATE);
}

// A bit length near the top of the DWORD range claims a modulus far longer
// than the blob; it must not pass as a key of no length.
struct BitLengthCase {
  const char* what;
  std::uint8_t type;
  // Written over octets 12 to 15 of the blob, where RSAPUBKEY holds the bit length.
  DWORD bits;
  Where where;
};
void PrintTo(const BitLengthCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

// The sizes are picked for 32-bit rounding up. 0xFFFFFFF9 + 7 is 2^32 and wraps to 0, so (bits +
// 7) / 8 gives no modulus at all; 0xFFFFFFFF + 7 wraps to 6, and 6 / 8 is 0 as well. For the
// half-size numbers 0xFFFFFFF1 + 15 wraps to 0, while its modulus size does not wrap.
const BitLengthCase kBitLengthCases[] = {
    {"public, modulus size would wrap to 0", PUBLICKEYBLOB, 0xFFFFFFF9u, Where::Everywhere},
    {"public, largest bit length", PUBLICKEYBLOB, 0xFFFFFFFFu, Where::Everywhere},
    {"private, every size would wrap to 0", PRIVATEKEYBLOB, 0xFFFFFFF9u, Where::Everywhere},
    {"private, half sizes would wrap to 0", PRIVATEKEYBLOB, 0xFFFFFFF1u, Where::Everywhere},
    {"public, no bits", PUBLICKEYBLOB, 0, Where::OwnProviders},
};

class BlobBitLengthTest : public CryptTest, public ::testing::WithParamInterface<BitLengthCase> {};

TEST_P(BlobBitLengthTest, IsRefusedAsBadData) {
  const BitLengthCase& c = GetParam();
  if (!Runs(c.where)) {
    GTEST_SKIP() << "the platform's provider here (Wine) takes a public key blob of no bits";
  }
  std::u16string name = NewContainer(MS_ENHANCED_PROV_W);
  plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
  // BLOBHEADER and RSAPUBKEY ("RSA1" or "RSA2", the bit length, exponent 65537); no numbers follow.
  Bytes blob = FromHex(std::string(c.type == PUBLICKEYBLOB ? "0602000000a4000052534131" : "0702000000a4000052534132") +
                       "00000000" + "01000100");
  // Stores the bit length low byte first: 0xFFFFFFF9 becomes f9 ff ff ff. The placeholder zeros
  // put there above are replaced, and the blob stays at 20 octets.
  for (int i = 0; i < 4; ++i) blob[12 + i] = static_cast<std::uint8_t>(c.bits >> (8 * i));
  plat::UniqueCryptKey key;
  // The claimed modulus has to be measured against the 20 octets really passed; if its size came
  // out as 0, the blob would look complete.
  EXPECT_FALSE(plat::CryptImportKey(prov.get(), blob.data(), static_cast<DWORD>(blob.size()), 0, 0, key.put()));
  EXPECT_EQ(LastCode(), NTE_BAD_DATA) << std::hex << LastError();
}

INSTANTIATE_TEST_SUITE_P(Blobs, BlobBitLengthTest, ::testing::ValuesIn(kBitLengthCases),
                         [](const ::testing::TestParamInfo<BitLengthCase>& p) { return CaseName(p.param.what); });

}  // namespace
}  // namespace crypto_test
