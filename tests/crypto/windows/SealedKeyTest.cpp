// Our vendor providers' key store on Windows: in the user's roaming
// application data, the same tables as on Linux, and every private key
// sealed for the user with DPAPI before it is written.
#include <algorithm>
#include <string>

#include "tests/crypto/CryptTestSupport.h"
#include "tests/crypto/windows/KeyStoreFile.h"

namespace crypto_test {
namespace {

struct SealCase {
  const char* what;
  const char16_t* provider;
  plat::ALG_ID algorithm;
  plat::DWORD keySpec;
  plat::DWORD bits;
};
const SealCase kSealCases[] = {
    {"SM2 exchange key", VARNEL_SM2_PROV_W, CALG_SM2_KEYX, AT_KEYEXCHANGE, 256},
    {"SM2 signing key", VARNEL_SM2_PROV_W, CALG_SM2_SIGN, AT_SIGNATURE, 256},
    {"RSA vendor exchange key", VARNEL_RSA_PROV_W, AT_KEYEXCHANGE, AT_KEYEXCHANGE, 1024},
};

class SealedKeyTest : public CryptTest, public ::testing::WithParamInterface<SealCase> {};

TEST_P(SealedKeyTest, IsWrittenSealedAndUnsealsToTheKeyItself) {
  const SealCase& c = GetParam();
  std::u16string name = NewContainer(c.provider);
  Bytes publicBlob;
  {
    plat::UniqueCryptProv prov = Open(name, c.provider, CRYPT_NEWKEYSET);
    publicBlob = ExportPublicBlob(GenKey(prov.get(), c.algorithm, c.bits << 16).get());
  }
  Bytes stored = StoredPrivateKey(name, c.keySpec);
  ASSERT_FALSE(stored.empty()) << "no key in the store of the roaming application data";
  // A DPAPI blob (its version, 1, first), not the key's DER.
  EXPECT_EQ(Hex(Bytes(stored.begin(), stored.begin() + 4)), "01000000");
  Bytes plain = Unsealed(stored);
  ASSERT_FALSE(plain.empty()) << "DPAPI does not unseal it for this user";
  EXPECT_EQ(plain.front(), 0x30) << "PKCS#8 inside";
  EXPECT_EQ(std::search(stored.begin(), stored.end(), plain.begin(), plain.end()), stored.end())
      << "the key is in the file as it is";
  // The judge: the unsealed key's public half is the key the provider exports.
  std::string file = Scratch("unsealed.der");
  WriteFile(file, plain);
  Verdict pub = RunOpenssl({"pkey", "-inform", "DER", "-in", file, "-pubout"});
  ASSERT_EQ(pub.exitCode, 0) << pub.output;
  std::string expected = c.algorithm == AT_KEYEXCHANGE ? RsaPublicKeyPem(publicBlob) : Sm2PublicKeyPem(publicBlob);
  EXPECT_EQ(pub.output, expected);
  // Containers outlive the process like any CSP's: a new context reads the key back.
  plat::UniqueCryptProv again = Open(name, c.provider);
  plat::UniqueCryptKey key;
  ASSERT_TRUE(plat::CryptGetUserKey(again.get(), c.keySpec, key.put())) << std::hex << LastError();
  EXPECT_EQ(ExportPublicBlob(key.get()), publicBlob);
}

INSTANTIATE_TEST_SUITE_P(Keys, SealedKeyTest, ::testing::ValuesIn(kSealCases),
                         [](const ::testing::TestParamInfo<SealCase>& p) { return CaseName(p.param.what); });

}  // namespace
}  // namespace crypto_test
