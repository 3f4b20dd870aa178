// Decryption in the providers: RSA PKCS#1 v1.5 with the exchange key,
// session keys imported in a SIMPLEBLOB under an exchange key (also the
// exponent-one key), 3DES in ECB and CBC mode, the key parameters, and
// private-key blobs that replace a container's exchange key. openssl makes
// every ciphertext.
#include "CryptTestSupport.h"
#include "platform/Text.h"

namespace crypto_test {
namespace {

using plat::DWORD;

// Writes v least significant octet first, the order blob fields use: 0x00010203 becomes 03 02 01
// 00. It overwrites four octets in place and does not grow the blob, so at + 4 must not exceed its
// size.
void PutDword(Bytes& blob, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) blob[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Reads a key parameter that is one DWORD. The checks are EXPECT and not ASSERT because the helper
// returns a value; after a failed call the test goes on, with value still at its initial 0 unless
// the call wrote to it.
DWORD KeyParam(plat::HCRYPTKEY key, DWORD param) {
  DWORD value = 0;
  DWORD size = sizeof value;
  EXPECT_TRUE(plat::CryptGetKeyParam(key, param, reinterpret_cast<plat::BYTE*>(&value), &size, 0))
      << std::hex << LastError();
  EXPECT_EQ(size, sizeof value);
  return value;
}

class DecryptTest : public CryptTest {
 protected:
  // Asks for the size with a null buffer first, then exports into a buffer of that size. The key
  // must have been made or imported with CRYPT_EXPORTABLE, otherwise the export is refused and
  // both checks fail.
  Bytes ExportPrivateBlob(plat::HCRYPTKEY key) {
    DWORD size = 0;
    EXPECT_TRUE(plat::CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, nullptr, &size)) << std::hex << LastError();
    Bytes blob(size);
    EXPECT_TRUE(plat::CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, blob.data(), &size)) << std::hex << LastError();
    return blob;
  }

  // openssl's PKCS#1 v1.5 encryption to the key of a public blob, most
  // significant byte first.
  Bytes OpensslEncrypt(const Bytes& publicBlob, const Bytes& message) {
    // The counter goes up once here and the next two names reuse it, so the key, plaintext and
    // ciphertext of one call share a number and a second call in the same test does not overwrite
    // them.
    std::string key = Scratch("to-" + std::to_string(++files_) + ".pem");
    std::string in = Scratch("plain-" + std::to_string(files_));
    std::string out = Scratch("cipher-" + std::to_string(files_));
    WriteText(key, RsaPublicKeyPem(publicBlob));
    WriteFile(in, message);
    Verdict v = RunOpenssl({"pkeyutl", "-encrypt", "-pubin", "-inkey", key, "-in", in, "-out", out});
    EXPECT_EQ(v.exitCode, 0) << v.output;
    // The result is big-endian and as long as the modulus. Callers reverse it before CryptDecrypt,
    // or let SimpleBlob do so.
    return ReadFile(out);
  }

  // openssl enc: 3DES with PKCS#5 padding, ECB or CBC with a zero IV.
  Bytes OpensslDes3(const Bytes& key, const Bytes& plain, bool ecb) {
    // Padding makes the ciphertext longer than the plaintext by 1 to 8 octets: 7 octets give 8,
    // and 16 give 24.
    std::string in = Scratch("des-plain-" + std::to_string(++files_));
    std::string out = Scratch("des-cipher-" + std::to_string(files_));
    WriteFile(in, plain);
    // -K takes the raw key in hex, so no password derivation comes between the test's key and the
    // cipher. In openssl's naming -des-ede3 without a suffix is ECB.
    std::vector<std::string> args{"enc", ecb ? "-des-ede3" : "-des-ede3-cbc", "-K", Hex(key), "-nosalt", "-in", in,
                                  "-out", out};
    // ECB has no IV. For CBC the 16 hex digits are the 8 zero octets that the provider's session
    // key is expected to start from as well.
    if (!ecb) {
      args.push_back("-iv");
      args.push_back("0000000000000000");
    }
    Verdict v = RunOpenssl(args);
    EXPECT_EQ(v.exitCode, 0) << v.output;
    return ReadFile(out);
  }

  // The exchange key pair of the context made over so that every exponent
  // is one: RSA with it changes nothing.
  plat::UniqueCryptKey ExponentOneKey(plat::HCRYPTPROV prov) {
    // The key has to be exportable, since its blob is edited below. The upper 16 bits of the flags
    // carry the key length. The temporary key handle lives until the end of this statement, long
    // enough for the export.
    Bytes blob = ExportPrivateBlob(GenKey(prov, AT_KEYEXCHANGE, (1024u << 16) | CRYPT_EXPORTABLE).get());
    // A 1024-bit modulus takes 128 octets and each prime-sized field 64. After the 20 octets of
    // headers come the modulus at 20, the primes at 148 and 212, the two CRT exponents at 276 and
    // 340, the coefficient at 404 and the private exponent at 468, which ends the blob at 596.
    constexpr std::size_t n = 128;
    constexpr std::size_t half = 64;
    // The public exponent is the last field of the headers, at offsets 16 to 19.
    PutDword(blob, 16, 1);
    // Visits the two CRT exponents and the private exponent (276, 340 and 468). The modulus, the
    // primes and the coefficient keep their values, because the coefficient depends on the primes
    // alone and still fits.
    for (std::size_t at : {20 + n + 2 * half, 20 + n + 3 * half, 20 + n + 5 * half}) {
      // The private exponent is as long as the modulus; the CRT exponents are half that.
      std::size_t size = at == 20 + n + 5 * half ? n : half;
      std::fill(blob.begin() + static_cast<std::ptrdiff_t>(at), blob.begin() + static_cast<std::ptrdiff_t>(at + size),
                0);
      // The numbers are little-endian, so a 1 in the first octet of a cleared field makes its
      // value one.
      blob[at] = 1;
    }
    plat::UniqueCryptKey key;
    // Importing a private blob puts this pair in the place of the exchange key generated above. A
    // test that calls this helper therefore loses any exchange key the container had before.
    EXPECT_TRUE(plat::CryptImportKey(prov, blob.data(), static_cast<DWORD>(blob.size()), 0, 0, key.put()))
        << std::hex << LastError();
    return key;
  }

  // SIMPLEBLOB header and the wrapped block, least significant byte first.
  static Bytes SimpleBlob(plat::ALG_ID sessionAlg, plat::ALG_ID wrapAlg, const Bytes& blockBigEndian) {
    // The first 8 octets are the blob header, with the session key's algorithm at offset 4; the
    // wrapping algorithm follows at 8 and the block at 12. With a 1024-bit exchange key the whole
    // blob has 140 octets.
    Bytes blob{SIMPLEBLOB, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutDword(blob, 4, sessionAlg);
    PutDword(blob, 8, wrapAlg);
    // The block arrives in the order openssl and PKCS#1 write it, so it is turned round here;
    // callers must not reverse it themselves.
    Bytes block = Reversed(blockBigEndian);
    blob.insert(blob.end(), block.begin(), block.end());
    return blob;
  }

  // 00 02 <non-zero padding> 00 <key>, n octets.
  static Bytes Type2Block(const Bytes& key, std::size_t n, std::uint8_t blockType = 2) {
    // For a 24-octet key and n = 128 the padding fills offsets 2 to 102, the zero separator is at
    // 103 and the key starts at 104. The padding octets run from 0x11 to at most 0x11 + 199 =
    // 0xD8, so none is zero and none ends the padding early. The key must leave room for the
    // prefix and the separator: one longer than n - 3 octets no longer gives a block of n octets.
    Bytes block{0x00, blockType};
    while (block.size() < n - key.size() - 1) block.push_back(static_cast<std::uint8_t>(0x11 + block.size() % 200));
    block.push_back(0x00);
    block.insert(block.end(), key.begin(), key.end());
    return block;
  }

  // Raising to the power one leaves the block as it is, so the padded block can go into the blob
  // unencrypted. This holds because its leading 00 keeps it below the 1024-bit modulus. The
  // container's exchange key is replaced on the way, and the exponent-one handle is closed on
  // return while the session key stays in use.
  plat::UniqueCryptKey ImportSessionKey(plat::HCRYPTPROV prov, const Bytes& key) {
    plat::UniqueCryptKey one = ExponentOneKey(prov);
    Bytes blob = SimpleBlob(CALG_3DES, CALG_RSA_KEYX, Type2Block(key, 128));
    plat::UniqueCryptKey session;
    EXPECT_TRUE(plat::CryptImportKey(prov, blob.data(), static_cast<DWORD>(blob.size()), one.get(), CRYPT_EXPORTABLE,
                                     session.put()))
        << std::hex << LastError();
    return session;
  }

  // A new key of openssl's as a PRIVATEKEYBLOB, and its public blob.
  Bytes OpensslPrivateBlob(DWORD bits, Bytes* publicBlob) {
    // Makes one key pair as PEM and converts it twice, so the private blob returned and the public
    // blob stored through the pointer belong to the same key. publicBlob must not be null.
    std::string pem = Scratch("openssl-" + std::to_string(++files_) + ".pem");
    std::string blob = Scratch("openssl-private-" + std::to_string(files_));
    std::string pub = Scratch("openssl-public-" + std::to_string(files_));
    EXPECT_EQ(RunOpenssl({"genrsa", "-out", pem, std::to_string(bits)}).exitCode, 0);
    EXPECT_EQ(RunOpenssl({"rsa", "-in", pem, "-outform", "MSBLOB", "-out", blob}).exitCode, 0);
    EXPECT_EQ(RunOpenssl({"rsa", "-in", pem, "-pubout", "-outform", "MSBLOB", "-out", pub}).exitCode, 0);
    *publicBlob = ReadFile(pub);
    return ReadFile(blob);
  }

  // The 24 octets are three different 8-octet DES keys, so a provider that mixes up their order or
  // uses just two of them gets another plaintext. Each octet has odd parity, as DES keys have by
  // convention.
  static Bytes SessionKeyOctets() {
    return FromHex("0123456789abcdeffedcba987654321089abcdef01234567");
  }

 private:
  // The base class has a private counter of the same name that is out of reach here; this one
  // numbers the files made by the helpers above.
  int files_ = 0;
};

// One provider and key size. The message may be at most bits / 8 - 11 octets long, the limit of
// PKCS#1 v1.5 encryption.
struct RsaCase {
  const char* what;
  const char16_t* provider;
  DWORD bits;
  std::size_t messageSize;
  Where where;
};
// GoogleTest finds this overload by argument type and shows the case's name in its messages
// instead of a dump of the struct's bytes.
void PrintTo(const RsaCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

// The eleven octets taken off in the longest case are 00 02, at least eight padding octets and the
// 00 separator, which leaves 245 octets of message in a 256-octet block.
const RsaCase kRsaCases[] = {
    {"Base 1024, 3DES key", MS_DEF_PROV_W, 1024, 24, Where::Everywhere},
    {"Enhanced 1024, one octet", MS_ENHANCED_PROV_W, 1024, 1, Where::Everywhere},
    {"AES 2048, longest message", MS_ENH_RSA_AES_PROV_W, 2048, 256 - 11, Where::Everywhere},
    {"RSA vendor 2048", VARNEL_RSA_PROV_W, 2048, 32, Where::VendorProviders},
};

class RsaDecryptTest : public DecryptTest, public ::testing::WithParamInterface<RsaCase> {};

TEST_P(RsaDecryptTest, OpensslCiphertextDecryptsWithTheExchangeKey) {
  const RsaCase& c = GetParam();
  if (!Runs(c.where)) GTEST_SKIP() << "our vendor provider; the platform (Wine) has none";
  std::u16string name = NewContainer(c.provider);
  plat::UniqueCryptProv prov = Open(name, c.provider, CRYPT_NEWKEYSET);
  // The length goes into the upper half of the flags: 1024 << 16 is 0x04000000. The lower bits
  // stay zero, so this key is not exportable, which decryption does not need.
  Bytes publicBlob = ExportPublicBlob(GenKey(prov.get(), AT_KEYEXCHANGE, c.bits << 16).get());
  Bytes message(c.messageSize);
  // Neighbouring octets differ, so a reversed result shows up. In the longest case the octet at
  // index 73 is 73 * 7 + 1 = 512, stored as 0, which checks that unpadding stops at the first zero
  // and leaves later ones in the message.
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i * 7 + 1);
  Bytes cipher = OpensslEncrypt(publicBlob, message);
  ASSERT_EQ(cipher.size(), c.bits / 8);

  plat::UniqueCryptKey exchange;
  // The handle from generation is already closed; the key is fetched again from the container, as
  // a later user would get it.
  ASSERT_TRUE(plat::CryptGetUserKey(prov.get(), AT_KEYEXCHANGE, exchange.put()));
  // CryptDecrypt takes RSA ciphertext least significant octet first, while openssl writes the most
  // significant first.
  Bytes buffer = Reversed(cipher);
  DWORD length = static_cast<DWORD>(buffer.size());
  // Decrypts in place: length goes in as the ciphertext size and comes out as the message size, so
  // the buffer has to be cut to it before the comparison.
  ASSERT_TRUE(plat::CryptDecrypt(exchange.get(), 0, plat::TRUE_, 0, buffer.data(), &length)) << std::hex << LastError();
  ASSERT_EQ(length, message.size());
  buffer.resize(length);
  EXPECT_EQ(buffer, message) << "the message comes out in its own order";

  // The ciphertext in openssl's order is another number: it does not decrypt.
  buffer = cipher;
  // The successful call reduced length to the message size, so it is set again; otherwise the
  // refusal could come from the size and not from the octet order.
  length = static_cast<DWORD>(buffer.size());
  EXPECT_FALSE(plat::CryptDecrypt(exchange.get(), 0, plat::TRUE_, 0, buffer.data(), &length));
  EXPECT_EQ(LastCode(), NTE_BAD_DATA) << std::hex << LastError();
}

INSTANTIATE_TEST_SUITE_P(Providers, RsaDecryptTest, ::testing::ValuesIn(kRsaCases),
                         [](const ::testing::TestParamInfo<RsaCase>& p) { return CaseName(p.param.what); });

TEST_F(DecryptTest, RsaRefusals) {
  if (!HaveOwnProviders()) GTEST_SKIP() << "Wine's providers give other codes for these";
  std::u16string name = NewContainer(MS_ENHANCED_PROV_W);
  plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
  plat::UniqueCryptKey exchange = GenKey(prov.get(), AT_KEYEXCHANGE, 1024u << 16);
  plat::UniqueCryptKey signature = GenKey(prov.get(), AT_SIGNATURE, 1024u << 16);
  // The three calls share this buffer and each one spoils a different thing: the length, the key,
  // then the flags.
  Bytes buffer(128, 0x01);
  // One octet less than the 1024-bit modulus.
  DWORD length = 127;
  EXPECT_FALSE(plat::CryptDecrypt(exchange.get(), 0, plat::TRUE_, 0, buffer.data(), &length));
  EXPECT_EQ(LastCode(), NTE_BAD_DATA) << "a block of another size";
  length = 128;
  EXPECT_FALSE(plat::CryptDecrypt(signature.get(), 0, plat::TRUE_, 0, buffer.data(), &length));
  EXPECT_EQ(LastCode(), NTE_BAD_KEY) << "a signature key decrypts nothing";
  EXPECT_FALSE(plat::CryptDecrypt(exchange.get(), 0, plat::TRUE_, 0x40, buffer.data(), &length));
  EXPECT_EQ(LastCode(), NTE_BAD_FLAGS);
}

TEST_F(DecryptTest, SimpleBlobUnderExchangeKeyGivesTheSessionKey) {
  std::u16string name = NewContainer(MS_ENHANCED_PROV_W);
  plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
  plat::UniqueCryptKey exchange = GenKey(prov.get(), AT_KEYEXCHANGE, 1024u << 16);
  // openssl pads and encrypts the session key to the exchange key.
  Bytes cipher = OpensslEncrypt(ExportPublicBlob(exchange.get()), SessionKeyOctets());
  // The ciphertext takes the place of the wrapped block. Unlike the tests that use
  // ImportSessionKey, this one makes the provider do a real private-key operation during the
  // import.
  Bytes blob = SimpleBlob(CALG_3DES, CALG_RSA_KEYX, cipher);
  plat::UniqueCryptKey session;
  ASSERT_TRUE(plat::CryptImportKey(prov.get(), blob.data(), static_cast<DWORD>(blob.size()), exchange.get(), 0,
                                   session.put()))
      << std::hex << LastError();
  EXPECT_EQ(KeyParam(session.get(), KP_ALGID), CALG_3DES);
  // 24 octets of 8 bits, parity bits counted.
  EXPECT_EQ(KeyParam(session.get(), KP_KEYLEN), 192u);
  // The key is the one openssl wrapped: its ECB ciphertext decrypts.
  DWORD ecb = CRYPT_MODE_ECB;
  // A new session key is in CBC mode, so the mode has to be set before ECB ciphertext is
  // decrypted.
  ASSERT_TRUE(plat::CryptSetKeyParam(session.get(), KP_MODE, reinterpret_cast<plat::BYTE*>(&ecb), 0));
  Bytes plain{'s', 'e', 's', 's', 'i', 'o', 'n'};
  Bytes buffer = OpensslDes3(SessionKeyOctets(), plain, true);
  DWORD length = static_cast<DWORD>(buffer.size());
  ASSERT_TRUE(plat::CryptDecrypt(session.get(), 0, plat::TRUE_, 0, buffer.data(), &length)) << std::hex << LastError();
  buffer.resize(length);
  EXPECT_EQ(buffer, plain);
}

// One plaintext and the mode it is encrypted in; ecb false means CBC with a zero IV.
struct Des3Case {
  const char* what;
  Bytes plain;
  bool ecb;
};
void PrintTo(const Des3Case& c, std::ostream* os) { *os << '"' << c.what << '"'; }

// With padding the ciphertexts have 8, 24, 616, 16 and 8 octets. The 609 octets are 76 blocks and
// one octet, so seven octets of padding complete the last block; the empty plaintext becomes one
// block that is all padding.
const Des3Case kDes3Cases[] = {
    {"ECB, one short block", {'a', 'b', 'c'}, true},
    {"ECB, whole blocks get a block of padding", Bytes(16, 0x5A), true},
    {"ECB, an RSAPrivateKey's size", Bytes(609, 0x30), true},
    {"CBC, zero IV", {'c', 'h', 'a', 'i', 'n', 'e', 'd', ' ', 'b', 'l', 'o', 'c', 'k', 's'}, false},
    {"ECB, empty plaintext", {}, true},
};

class Des3DecryptTest : public DecryptTest, public ::testing::WithParamInterface<Des3Case> {};

// The session key comes in through the exponent-one key, as the software
// route of the encryption-certificate import brings it.
TEST_P(Des3DecryptTest, OpensslCiphertextDecryptsWithPaddingRemoved) {
  const Des3Case& c = GetParam();
  std::u16string name = NewContainer(MS_ENHANCED_PROV_W);
  plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
  plat::UniqueCryptKey session = ImportSessionKey(prov.get(), SessionKeyOctets());
  ASSERT_TRUE(session);
  // The CBC case sets no mode and no IV, so it depends on this default and on the key starting
  // with a zero IV.
  EXPECT_EQ(KeyParam(session.get(), KP_MODE), CRYPT_MODE_CBC) << "the platform's default";
  if (c.ecb) {
    DWORD ecb = CRYPT_MODE_ECB;
    ASSERT_TRUE(plat::CryptSetKeyParam(session.get(), KP_MODE, reinterpret_cast<plat::BYTE*>(&ecb), 0));
    EXPECT_EQ(KeyParam(session.get(), KP_MODE), CRYPT_MODE_ECB);
  }
  Bytes cipher = OpensslDes3(SessionKeyOctets(), c.plain, c.ecb);
  // Decryption overwrites its buffer, so cipher is kept unchanged for the second round below.
  Bytes buffer = cipher;
  DWORD length = static_cast<DWORD>(buffer.size());
  ASSERT_TRUE(plat::CryptDecrypt(session.get(), 0, plat::TRUE_, 0, buffer.data(), &length)) << std::hex << LastError();
  buffer.resize(length);
  EXPECT_EQ(buffer, c.plain);

  // In two calls, the first not final, the same plaintext (the CBC chain
  // carries over).
  if (cipher.size() >= 16) {
    // The same session key is used again. The final call above must have put it back to its
    // starting IV, or in CBC mode the first block would be chained to the end of the previous
    // message.
    buffer = cipher;
    // The first block goes in with the final flag off, so it is not examined for padding and all 8
    // octets come back.
    DWORD first = 8;
    ASSERT_TRUE(plat::CryptDecrypt(session.get(), 0, plat::FALSE_, 0, buffer.data(), &first));
    EXPECT_EQ(first, 8u);
    DWORD rest = static_cast<DWORD>(buffer.size() - 8);
    ASSERT_TRUE(plat::CryptDecrypt(session.get(), 0, plat::TRUE_, 0, buffer.data() + 8, &rest));
    // For the 14-octet CBC case the second call takes 8 octets and returns 6, and 8 + 6 gives the
    // full plaintext again.
    buffer.resize(8 + rest);
    EXPECT_EQ(buffer, c.plain);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, Des3DecryptTest, ::testing::ValuesIn(kDes3Cases),
                         [](const ::testing::TestParamInfo<Des3Case>& p) { return CaseName(p.param.what); });

TEST_F(DecryptTest, Des3RefusesWhatIsNoPaddedCiphertext) {
  std::u16string name = NewContainer(MS_ENHANCED_PROV_W);
  plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
  plat::UniqueCryptKey session = ImportSessionKey(prov.get(), SessionKeyOctets());
  DWORD ecb = CRYPT_MODE_ECB;
  ASSERT_TRUE(plat::CryptSetKeyParam(session.get(), KP_MODE, reinterpret_cast<plat::BYTE*>(&ecb), 0));
  // A plaintext block that ends in 09 is no PKCS#5 padding of an 8-octet block.
  Bytes badPad = OpensslDes3(SessionKeyOctets(), {1, 2, 3, 4, 5, 6, 7, 9}, true);
  // openssl adds a whole padding block after the 8 octets. Cutting it off leaves the block that
  // ends in 09 as the last one, so the provider reads 9 as the padding length. ECB allows the cut
  // because its blocks do not depend on each other.
  badPad.resize(8);
  DWORD length = 8;
  EXPECT_FALSE(plat::CryptDecrypt(session.get(), 0, plat::TRUE_, 0, badPad.data(), &length));
  EXPECT_EQ(LastCode(), NTE_BAD_DATA) << std::hex << LastError();
  // Twelve octets are one and a half blocks.
  Bytes partial(12, 0x42);
  length = 12;
  EXPECT_FALSE(plat::CryptDecrypt(session.get(), 0, plat::TRUE_, 0, partial.data(), &length));
  EXPECT_EQ(LastCode(), NTE_BAD_DATA) << "not a whole number of blocks";
}

// An error of 0 means that the import must succeed; any other value is the exact code expected.
// change holds one of the Change values below.
struct SimpleBlobCase {
  const char* what;
  const char16_t* provider;
  int change;  // what is wrong with the blob
  std::int32_t error;
  Where where;
};
void PrintTo(const SimpleBlobCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

// Each value other than kNone spoils one part of an otherwise good import, so the expected code
// can be put down to that part.
enum Change { kNone, kBlockType1, kShortKey, kWrapAlg, kTruncated, kNoImportKey };

// The first two rows use the same good blob, so the provider's algorithm list alone decides
// between refusal and success.
const SimpleBlobCase kSimpleBlobCases[] = {
    {"Base lists no 3DES", MS_DEF_PROV_W, kNone, NTE_BAD_ALGID, Where::Everywhere},
    {"AES provider takes it", MS_ENH_RSA_AES_PROV_W, kNone, 0, Where::Everywhere},
    {"block type 1", MS_ENHANCED_PROV_W, kBlockType1, NTE_BAD_DATA, Where::OwnProviders},
    {"16-octet key for 3DES", MS_ENHANCED_PROV_W, kShortKey, NTE_BAD_DATA, Where::OwnProviders},
    {"wrapped by another algorithm", MS_ENHANCED_PROV_W, kWrapAlg, NTE_BAD_ALGID, Where::OwnProviders},
    {"block cut short", MS_ENHANCED_PROV_W, kTruncated, NTE_BAD_DATA, Where::OwnProviders},
    {"no import key", MS_ENHANCED_PROV_W, kNoImportKey, NTE_BAD_KEY, Where::OwnProviders},
};

class SimpleBlobTest : public DecryptTest, public ::testing::WithParamInterface<SimpleBlobCase> {};

TEST_P(SimpleBlobTest, ImportsOrRefuses) {
  const SimpleBlobCase& c = GetParam();
  if (!Runs(c.where)) GTEST_SKIP() << "Wine's providers give other codes for these";
  std::u16string name = NewContainer(c.provider);
  plat::UniqueCryptProv prov = Open(name, c.provider, CRYPT_NEWKEYSET);
  // With exponent one the test writes the padded block itself, which lets it present block types
  // and key lengths that openssl's encryption would not produce.
  plat::UniqueCryptKey one = ExponentOneKey(prov.get());
  // The padding grows by the 8 octets the short key lacks, so the block still has 128 octets and
  // the key length is the single fault.
  Bytes key = c.change == kShortKey ? Bytes(16, 0x33) : SessionKeyOctets();
  Bytes blob = SimpleBlob(CALG_3DES, c.change == kWrapAlg ? CALG_RSA_SIGN : CALG_RSA_KEYX,
                          Type2Block(key, 128, c.change == kBlockType1 ? 1 : 2));
  // Leaves 139 of the 140 octets, so the block no longer matches the exchange key's size.
  if (c.change == kTruncated) blob.resize(blob.size() - 1);
  plat::UniqueCryptKey session;
  // A zero handle stands for no import key; the blob itself is good in that case.
  plat::BOOL ok = plat::CryptImportKey(prov.get(), blob.data(), static_cast<DWORD>(blob.size()),
                                       c.change == kNoImportKey ? 0 : one.get(), 0, session.put());
  if (c.error != 0) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(LastCode(), c.error) << std::hex << LastError();
    return;
  }
  ASSERT_TRUE(ok) << std::hex << LastError();
  EXPECT_EQ(KeyParam(session.get(), KP_ALGID), CALG_3DES);
}

INSTANTIATE_TEST_SUITE_P(Blobs, SimpleBlobTest, ::testing::ValuesIn(kSimpleBlobCases),
                         [](const ::testing::TestParamInfo<SimpleBlobCase>& p) { return CaseName(p.param.what); });

TEST_F(DecryptTest, SessionKeyGenerationFollowsTheAlgorithmList) {
  for (const char16_t* provider : {MS_DEF_PROV_W, MS_ENHANCED_PROV_W, MS_ENH_RSA_AES_PROV_W}) {
    plat::UniqueCryptProv prov;
    // A context without a container is enough for listing algorithms and making session keys, and
    // leaves nothing to delete.
    ASSERT_TRUE(plat::CryptAcquireContextW(prov.put(), nullptr, provider, TypeOf(provider), CRYPT_VERIFYCONTEXT));
    bool listed = false;
    // CRYPT_FIRST starts the listing over and flags 0 asks for the next entry. The loop ends at
    // the first refused call, which is how the provider signals the end of the list.
    for (DWORD flags = CRYPT_FIRST;; flags = 0) {
      plat::PROV_ENUMALGS_EX record{};
      DWORD size = sizeof record;
      if (!plat::CryptGetProvParam(prov.get(), PP_ENUMALGS_EX, reinterpret_cast<plat::BYTE*>(&record), &size, flags)) {
        break;
      }
      if (record.aiAlgid == CALG_3DES) {
        listed = true;
        // Three DES keys have 3 * 56 = 168 effective bits; with parity bits they are the 192 that
        // KP_KEYLEN gives.
        EXPECT_EQ(record.dwDefaultLen, 168u) << "without parity bits";
        EXPECT_STREQ(record.szName, "3DES");
      }
    }
    EXPECT_EQ(listed, provider != MS_DEF_PROV_W) << plat::U16ToUtf8(provider);
    plat::UniqueCryptKey key;
    plat::BOOL ok = plat::CryptGenKey(prov.get(), CALG_3DES, 0, key.put());
    // Generation must agree with the listing: a provider that lists 3DES makes such a key, and one
    // that does not refuses it by algorithm.
    EXPECT_EQ(ok != 0, listed) << std::hex << LastError();
    if (ok) {
      EXPECT_GE(KeyParam(key.get(), KP_KEYLEN), 192u) << "room for a 24-octet session key";
      EXPECT_EQ(KeyParam(key.get(), KP_ALGID), CALG_3DES);
    } else {
      EXPECT_EQ(LastCode(), NTE_BAD_ALGID);
    }
  }
}

TEST_F(DecryptTest, KeyParametersOfKeyPairs) {
  std::u16string name = NewContainer(MS_ENH_RSA_AES_PROV_W);
  plat::UniqueCryptProv prov = Open(name, MS_ENH_RSA_AES_PROV_W, CRYPT_NEWKEYSET);
  // The two pairs have different lengths, so an answer taken from the wrong pair of the container
  // is noticed.
  plat::UniqueCryptKey exchange = GenKey(prov.get(), AT_KEYEXCHANGE, 2048u << 16);
  plat::UniqueCryptKey signature = GenKey(prov.get(), AT_SIGNATURE, 1024u << 16);
  EXPECT_EQ(KeyParam(exchange.get(), KP_ALGID), CALG_RSA_KEYX);
  EXPECT_EQ(KeyParam(exchange.get(), KP_KEYLEN), 2048u);
  EXPECT_EQ(KeyParam(signature.get(), KP_ALGID), CALG_RSA_SIGN);
  EXPECT_EQ(KeyParam(signature.get(), KP_KEYLEN), 1024u);
  // Two octets cannot hold the four-octet value. The expected code is a plain Win32 error and not
  // an NTE_ one, so it is compared with LastError and not with LastCode.
  DWORD small = 2;
  plat::BYTE raw[4];
  EXPECT_FALSE(plat::CryptGetKeyParam(exchange.get(), KP_ALGID, raw, &small, 0));
  EXPECT_EQ(LastError(), ERROR_MORE_DATA);
}

// The Microsoft providers keep no certificates with their keys; those go
// to the user's store.
TEST_F(DecryptTest, MicrosoftProvidersRefuseCertificates) {
  for (const char16_t* provider : {MS_DEF_PROV_W, MS_ENHANCED_PROV_W, MS_ENH_RSA_AES_PROV_W}) {
    std::u16string name = NewContainer(provider);
    plat::UniqueCryptProv prov = Open(name, provider, CRYPT_NEWKEYSET);
    plat::UniqueCryptKey key = GenKey(prov.get(), AT_KEYEXCHANGE, 1024u << 16);
    Bytes certificate = FromHex("3003020100");
    EXPECT_FALSE(plat::CryptSetKeyCertificate(key.get(), certificate.data(), static_cast<DWORD>(certificate.size())));
    EXPECT_EQ(LastCode(), NTE_BAD_TYPE) << std::hex << LastError();
    DWORD size = 0;
    // Even the size query with a null buffer is refused, so a caller learns at this first step
    // that the provider holds no certificate.
    EXPECT_FALSE(plat::CryptGetKeyParam(key.get(), KP_CERTIFICATE, nullptr, &size, 0));
    EXPECT_EQ(LastCode(), NTE_BAD_TYPE) << std::hex << LastError();
  }
}

// flags go to CryptImportKey as they are, and the test later expects the private key to be
// exportable exactly when they contain CRYPT_EXPORTABLE.
struct PrivateImportCase {
  const char* what;
  const char16_t* provider;
  DWORD flags;
  Where where;
};
void PrintTo(const PrivateImportCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

const PrivateImportCase kPrivateImportCases[] = {
    {"Enhanced, exportable", MS_ENHANCED_PROV_W, CRYPT_EXPORTABLE, Where::Everywhere},
    {"AES, not exportable", MS_ENH_RSA_AES_PROV_W, 0, Where::Everywhere},
    {"RSA vendor, exportable", VARNEL_RSA_PROV_W, CRYPT_EXPORTABLE, Where::VendorProviders},
};

class PrivateImportTest : public DecryptTest, public ::testing::WithParamInterface<PrivateImportCase> {};

// The request's temporary exchange key gives way to the authority's key;
// the signing key stays.
TEST_P(PrivateImportTest, ReplacesTheTemporaryExchangeKey) {
  const PrivateImportCase& c = GetParam();
  if (!Runs(c.where)) GTEST_SKIP() << "our vendor provider; the platform (Wine) has none";
  Bytes authorityPublic;
  Bytes blob = OpensslPrivateBlob(2048, &authorityPublic);

  std::u16string name = NewContainer(c.provider);
  Bytes temporary;
  Bytes signing;
  {
    // The block ends the life of this context and of the imported key's handle, so the checks that
    // follow see what the container kept and not the state of open handles.
    plat::UniqueCryptProv prov = Open(name, c.provider, CRYPT_NEWKEYSET);
    temporary = ExportPublicBlob(GenKey(prov.get(), AT_KEYEXCHANGE, 2048u << 16).get());
    // The signing key's public blob is recorded before the import, so that the comparison further
    // down can show that the import left that pair alone.
    signing = ExportPublicBlob(GenKey(prov.get(), AT_SIGNATURE, 2048u << 16).get());
    plat::UniqueCryptKey imported;
    ASSERT_TRUE(plat::CryptImportKey(prov.get(), blob.data(), static_cast<DWORD>(blob.size()), 0, c.flags,
                                     imported.put()))
        << std::hex << LastError();
  }
  // Flags 0 open the existing container, so the replacement must have reached the key store.
  plat::UniqueCryptProv prov = Open(name, c.provider);
  plat::UniqueCryptKey exchange;
  plat::UniqueCryptKey signature;
  ASSERT_TRUE(plat::CryptGetUserKey(prov.get(), AT_KEYEXCHANGE, exchange.put()));
  ASSERT_TRUE(plat::CryptGetUserKey(prov.get(), AT_SIGNATURE, signature.put()));
  Bytes exchangePublic = ExportPublicBlob(exchange.get());
  EXPECT_NE(exchangePublic, temporary);
  // Whole blobs are compared, headers included, so the algorithm, length and public exponent must
  // match along with the modulus.
  EXPECT_EQ(exchangePublic, authorityPublic) << "the public key is openssl's";
  EXPECT_EQ(ExportPublicBlob(signature.get()), signing);
  DWORD size = 0;
  // The size query alone tells whether export is allowed; no private key material needs to be
  // fetched.
  EXPECT_EQ(plat::CryptExportKey(exchange.get(), 0, PRIVATEKEYBLOB, 0, nullptr, &size) != 0,
            (c.flags & CRYPT_EXPORTABLE) != 0);
  // A message openssl encrypts to its key decrypts in the container.
  Bytes message{'t', 'o', ' ', 't', 'h', 'e', ' ', 'k', 'e', 'y'};
  // Decrypting shows that the private half was replaced too, which the public blob alone cannot
  // prove.
  Bytes buffer = Reversed(OpensslEncrypt(exchangePublic, message));
  DWORD length = static_cast<DWORD>(buffer.size());
  ASSERT_TRUE(plat::CryptDecrypt(exchange.get(), 0, plat::TRUE_, 0, buffer.data(), &length)) << std::hex << LastError();
  buffer.resize(length);
  EXPECT_EQ(buffer, message);
}

// A blob cut short (after the first prime) is refused before anything is
// written: the temporary key stays.
TEST_F(DecryptTest, TornPrivateBlobLeavesTheTemporaryKey) {
  Bytes unused;
  Bytes blob = OpensslPrivateBlob(1024, &unused);
  // Checks the layout the cut relies on: 20 octets of headers, 128 of modulus, five fields of 64
  // and 128 of private exponent make 596.
  ASSERT_EQ(blob.size(), 596u);
  // Keeps 212 octets: the headers, the modulus and the first prime. The headers still announce a
  // 1024-bit private key, so the missing part shows only when the length is checked against them.
  blob.resize(20 + 128 + 64);
  std::u16string name = NewContainer(MS_ENHANCED_PROV_W);
  Bytes temporary;
  {
    plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
    temporary = ExportPublicBlob(GenKey(prov.get(), AT_KEYEXCHANGE, 1024u << 16).get());
    plat::UniqueCryptKey imported;
    EXPECT_FALSE(plat::CryptImportKey(prov.get(), blob.data(), static_cast<DWORD>(blob.size()), 0, CRYPT_EXPORTABLE,
                                      imported.put()));
    // The refusal itself is required of any provider, the exact code just of our own.
    if (HaveOwnProviders()) {
      EXPECT_EQ(LastCode(), NTE_BAD_DATA) << std::hex << LastError();
    }
  }
  // Opening the container anew checks the stored key, so a half-finished write would show here
  // even if the first context still held the old key.
  plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W);
  plat::UniqueCryptKey exchange;
  ASSERT_TRUE(plat::CryptGetUserKey(prov.get(), AT_KEYEXCHANGE, exchange.put()));
  EXPECT_EQ(ExportPublicBlob(exchange.get()), temporary);
}

INSTANTIATE_TEST_SUITE_P(Providers, PrivateImportTest, ::testing::ValuesIn(kPrivateImportCases),
                         [](const ::testing::TestParamInfo<PrivateImportCase>& p) { return CaseName(p.param.what); });

}  // namespace
}  // namespace crypto_test
