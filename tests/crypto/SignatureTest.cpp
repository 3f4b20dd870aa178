// Signatures of the containers' keys, judged by the openssl command line,
// and the rules of hash objects.
#include "CryptTestSupport.h"

namespace crypto_test {
namespace {

using plat::ALG_ID;
using plat::DWORD;

// One key and hash combination. The fields hash and digest must name the same algorithm, since the
// provider signs with the first and openssl verifies with the second.
struct RsaSignCase {
  const char* what;
  const char16_t* provider;
  DWORD keySpec;
  DWORD bits;
  ALG_ID hash;
  const char* digest;  // openssl's name
};
void PrintTo(const RsaSignCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

const RsaSignCase kRsaCases[] = {
    {"Base exchange SHA1", MS_DEF_PROV_W, AT_KEYEXCHANGE, 1024, CALG_SHA1, "sha1"},
    {"Enhanced signature MD5", MS_ENHANCED_PROV_W, AT_SIGNATURE, 1024, CALG_MD5, "md5"},
    {"AES signature SHA1 2048", MS_ENH_RSA_AES_PROV_W, AT_SIGNATURE, 2048, CALG_SHA1, "sha1"},
    {"AES exchange SHA256", MS_ENH_RSA_AES_PROV_W, AT_KEYEXCHANGE, 1024, CALG_SHA_256, "sha256"},
};

class RsaSignTest : public CryptTest, public ::testing::WithParamInterface<RsaSignCase> {};

TEST_P(RsaSignTest, OpensslVerifiesTheReversedSignature) {
  const RsaSignCase& c = GetParam();
  std::u16string name = NewContainer(c.provider);
  plat::UniqueCryptProv prov = Open(name, c.provider, CRYPT_NEWKEYSET);
  // The upper 16 bits of the flags carry the key length, so 1024 becomes 0x04000000. The key
  // handle is dropped at the end of this statement; the key stays in the container, where signing
  // finds it through keySpec.
  Bytes blob = ExportPublicBlob(GenKey(prov.get(), c.keySpec, c.bits << 16).get());
  // More than one piece of data, as the request code feeds it.
  Bytes data(40000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  plat::UniqueCryptHash hash;
  ASSERT_TRUE(plat::CryptCreateHash(prov.get(), c.hash, 0, 0, hash.put())) << std::hex << LastError();
  // The 40000 bytes go in as 16384, 16384 and 7232, so the hash has to carry its state from one
  // call to the next.
  for (std::size_t at = 0; at < data.size(); at += 16384) {
    auto n = static_cast<DWORD>(std::min<std::size_t>(16384, data.size() - at));
    ASSERT_TRUE(plat::CryptHashData(hash.get(), data.data() + at, n, 0));
  }
  DWORD size = 0;
  // Without a buffer the call only reports the length, 128 bytes for a 1024-bit key, and the same
  // hash object can still be signed afterwards.
  ASSERT_TRUE(plat::CryptSignHashW(hash.get(), c.keySpec, nullptr, 0, nullptr, &size));
  EXPECT_EQ(size, c.bits / 8);
  Bytes sig(size);
  ASSERT_TRUE(plat::CryptSignHashW(hash.get(), c.keySpec, nullptr, 0, sig.data(), &size)) << std::hex << LastError();
  EXPECT_TRUE(OpensslVerifiesRsa(blob, c.digest, data, sig));
  Bytes tampered = data;
  tampered[100] ^= 1;
  EXPECT_FALSE(OpensslVerifiesRsa(blob, c.digest, tampered, sig)) << "the judge is not a rubber stamp";
}

INSTANTIATE_TEST_SUITE_P(Providers, RsaSignTest, ::testing::ValuesIn(kRsaCases),
                         [](const ::testing::TestParamInfo<RsaSignCase>& p) { return CaseName(p.param.what); });

class SignTest : public CryptTest {};

TEST_F(SignTest, HashObjectRules) {
  std::u16string name = NewContainer(MS_ENHANCED_PROV_W);
  plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
  // Only the signature key is made. The attempt with AT_KEYEXCHANGE further down relies on the
  // other slot being empty.
  GenKey(prov.get(), AT_SIGNATURE, 1024u << 16);
  plat::UniqueCryptHash hash;
  EXPECT_FALSE(plat::CryptCreateHash(prov.get(), CALG_SM3, 0, 0, hash.put()));
  EXPECT_EQ(LastCode(), NTE_BAD_ALGID);
  EXPECT_FALSE(plat::CryptCreateHash(prov.get(), CALG_SHA1, 0, 1, hash.put()));
  EXPECT_EQ(LastCode(), NTE_BAD_FLAGS);

  ASSERT_TRUE(plat::CryptCreateHash(prov.get(), CALG_SHA1, 0, 0, hash.put()));
  const plat::BYTE abc[] = {'a', 'b', 'c'};
  EXPECT_FALSE(plat::CryptHashData(hash.get(), abc, 3, 0x77));
  EXPECT_EQ(LastCode(), NTE_BAD_FLAGS);
  ASSERT_TRUE(plat::CryptHashData(hash.get(), abc, 3, 0));
  Bytes sig(128);
  // The buffer really has 128 bytes, but the call is told 10. The refusal must set size to 128,
  // and the later signing calls use that value as their buffer length.
  DWORD size = 10;
  EXPECT_FALSE(plat::CryptSignHashW(hash.get(), AT_SIGNATURE, nullptr, 0, sig.data(), &size));
  EXPECT_EQ(LastError(), ERROR_MORE_DATA);
  EXPECT_EQ(size, 128u);
  EXPECT_FALSE(plat::CryptSignHashW(hash.get(), AT_KEYEXCHANGE, nullptr, 0, sig.data(), &size));
  EXPECT_EQ(LastCode(), NTE_NO_KEY);
  ASSERT_TRUE(plat::CryptSignHashW(hash.get(), AT_SIGNATURE, nullptr, 0, sig.data(), &size));
  // Signed, the hash takes no more data, but signs again alike.
  EXPECT_FALSE(plat::CryptHashData(hash.get(), abc, 3, 0));
  EXPECT_EQ(LastCode(), NTE_BAD_HASH_STATE);
  Bytes again(128);
  ASSERT_TRUE(plat::CryptSignHashW(hash.get(), AT_SIGNATURE, nullptr, 0, again.data(), &size));
  EXPECT_EQ(again, sig) << "PKCS#1 v1.5 signatures are deterministic";
  // Takes the handle away from its owner, so that the test itself can destroy it twice and see the
  // second attempt refused, without the wrapper destroying it once more at the end.
  plat::HCRYPTHASH raw = hash.release();
  EXPECT_TRUE(plat::CryptDestroyHash(raw));
  EXPECT_FALSE(plat::CryptDestroyHash(raw));
  EXPECT_EQ(LastError(), ERROR_INVALID_PARAMETER);
}

class Sm2SignTest : public CryptTest {
 protected:
  void SetUp() override {
    // The shared setup comes first; a skip raised in SetUp keeps the test body from running.
    CryptTest::SetUp();
    if (!HaveVendorProviders()) GTEST_SKIP() << "SM2 needs a vendor provider; the platform here (Wine) has none";
  }
};

TEST_F(Sm2SignTest, StandardVerifierAcceptsWithDefaultId) {
  std::u16string name = NewContainer(VARNEL_SM2_PROV_W);
  plat::UniqueCryptProv prov = Open(name, VARNEL_SM2_PROV_W, CRYPT_NEWKEYSET);
  Bytes data{'r', 'e', 'q', 'u', 'e', 's', 't', ' ', 'i', 'n', 'f', 'o'};
  for (ALG_ID alg : {CALG_SM2_SIGN, CALG_SM2_KEYX}) {
    // The algorithm decides which slot of the container the new key goes into, and the signature
    // must ask for that same slot. Both keys end up in one container, so a mix-up would sign with
    // the wrong key or find none.
    DWORD spec = alg == CALG_SM2_SIGN ? AT_SIGNATURE : AT_KEYEXCHANGE;
    Bytes blob = ExportPublicBlob(GenKey(prov.get(), alg, 256u << 16).get());
    Bytes sig = SignData(prov.get(), CALG_SM3, spec, data);
    // An SM2 signature is two 32-byte numbers, r and s, put side by side without any DER wrapping.
    ASSERT_EQ(sig.size(), 64u);
    EXPECT_TRUE(OpensslVerifiesSm2(blob, data, sig));
    // OpenSSL 3.0 without the ID uses an empty one: a signature made that
    // way would pass here instead.
    EXPECT_FALSE(OpensslVerifiesSm2(blob, data, sig, false));
  }
}

TEST_F(Sm2SignTest, OnlySm3Signs) {
  std::u16string name = NewContainer(VARNEL_SM2_PROV_W);
  plat::UniqueCryptProv prov = Open(name, VARNEL_SM2_PROV_W, CRYPT_NEWKEYSET);
  // No length is given in the flags, which leaves the key size to the provider.
  GenKey(prov.get(), CALG_SM2_SIGN, 0);
  plat::UniqueCryptHash hash;
  EXPECT_FALSE(plat::CryptCreateHash(prov.get(), CALG_SHA1, 0, 0, hash.put()));
  EXPECT_EQ(LastCode(), NTE_BAD_ALGID);
  ASSERT_TRUE(plat::CryptCreateHash(prov.get(), CALG_SM3, 0, 0, hash.put()));
  DWORD size = 0;
  // No data is hashed and no signature made; asking for the length is enough to show that SM3 is
  // accepted for signing.
  ASSERT_TRUE(plat::CryptSignHashW(hash.get(), AT_SIGNATURE, nullptr, 0, nullptr, &size));
  EXPECT_EQ(size, 64u);
}

}  // namespace
}  // namespace crypto_test
