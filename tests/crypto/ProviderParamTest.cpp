// What providers tell about themselves: names, algorithms, the list of
// providers; and their random numbers.
#include <cstring>

#include "CryptTestSupport.h"
#include "platform/Text.h"

namespace crypto_test {
namespace {

using plat::DWORD;

// Two helpers cover the two ways CryptGetProvParam is used here: Text fetches a single string by
// asking for its size first, and Algorithms steps through fixed-size records until the provider
// reports the end. Find then picks a record out of such a list, so the tests can check single
// algorithms without depending on the order in which the provider lists them.
class ProviderParamTest : public CryptTest {
 protected:
  // The first call, with no buffer, only asks for the size; the second fills a string of exactly
  // that size. The reported size must count the closing NUL, so even an empty value is expected to
  // take one byte.
  std::string Text(plat::HCRYPTPROV prov, DWORD param) {
    DWORD size = 0;
    EXPECT_TRUE(plat::CryptGetProvParam(prov, param, nullptr, &size, 0)) << std::hex << LastError();
    std::string text(size, '\0');
    EXPECT_TRUE(plat::CryptGetProvParam(prov, param, reinterpret_cast<plat::BYTE*>(text.data()), &size, 0));
    EXPECT_EQ(text.back(), '\0');
    // Cuts the NUL off again, since a std::string that still held it would not compare equal to
    // the expected name.
    text.resize(std::strlen(text.c_str()));
    return text;
  }

  // Holds only what the tests compare. The protocol field at offset 16 and the long name at offset
  // 48 are not kept.
  struct Record {
    plat::ALG_ID algId;
    DWORD defaultLen, minLen, maxLen;
    std::string name;
  };
  // Reads the records byte by byte: the layout is what is tested.
  std::vector<Record> Algorithms(plat::HCRYPTPROV prov) {
    std::vector<Record> out;
    // The provider handle remembers the position of the enumeration. CRYPT_FIRST puts it at the
    // start, and the flag must be cleared after the first record, or each call would return that
    // record again and the loop would not end.
    DWORD flags = CRYPT_FIRST;
    for (;;) {
      // Four DWORDs, the protocols and the name length fill bytes 0 to 23, the 20-byte name runs
      // to 43, its long counterpart's length sits at 44 and the 40-byte long name at 48, which
      // makes 88.
      plat::BYTE raw[88];
      DWORD size = sizeof raw;
      // Any failure ends the loop, but only running out of items is the expected one; another
      // error marks the test as failed and still returns the records read so far.
      if (!plat::CryptGetProvParam(prov, PP_ENUMALGS_EX, raw, &size, flags)) {
        EXPECT_EQ(LastError(), ERROR_NO_MORE_ITEMS);
        return out;
      }
      EXPECT_EQ(size, 88u);
      flags = 0;
      Record r{Dword(raw), Dword(raw + 4), Dword(raw + 8), Dword(raw + 12), reinterpret_cast<const char*>(raw + 24)};
      // For "SHA-1" the field must hold 6: five characters and the NUL.
      EXPECT_EQ(Dword(raw + 20), r.name.size() + 1) << "dwNameLen counts the NUL";
      EXPECT_EQ(Dword(raw + 44), std::strlen(reinterpret_cast<const char*>(raw + 48)) + 1) << "dwLongNameLen";
      out.push_back(r);
    }
  }

  // Returns the first match, or null if the algorithm is not listed. The pointer goes into the
  // caller's vector and is good only as long as that vector lives unchanged.
  static const Record* Find(const std::vector<Record>& records, plat::ALG_ID alg) {
    for (const Record& r : records) {
      if (r.algId == alg) return &r;
    }
    return nullptr;
  }
};

TEST_F(ProviderParamTest, NameAndContainer) {
  for (const char16_t* provider : {MS_DEF_PROV_W, MS_ENHANCED_PROV_W, MS_ENH_RSA_AES_PROV_W}) {
    std::u16string name = NewContainer(provider);
    plat::UniqueCryptProv prov = Open(name, provider, CRYPT_NEWKEYSET);
    // The provider is opened by its UTF-16 name but answers in narrow characters, hence the
    // conversion of the expected value.
    EXPECT_EQ(Text(prov.get(), PP_NAME), plat::U16ToUtf8(provider));
    EXPECT_EQ(Text(prov.get(), PP_CONTAINER), plat::U16ToUtf8(name));
    // A buffer that is too short must fail and still replace the 3 in size with the full length,
    // NUL included, so that a caller can retry.
    char small[3];
    DWORD size = sizeof small;
    EXPECT_FALSE(plat::CryptGetProvParam(prov.get(), PP_NAME, reinterpret_cast<plat::BYTE*>(small), &size, 0));
    EXPECT_EQ(LastError(), ERROR_MORE_DATA);
    EXPECT_EQ(size, plat::U16ToUtf8(provider).size() + 1);
    EXPECT_FALSE(plat::CryptGetProvParam(prov.get(), 999, nullptr, &size, 0));
    EXPECT_EQ(LastCode(), NTE_BAD_TYPE);
  }
  // A verify context opened without a name has no container to report, so the query succeeds with
  // an empty string.
  plat::UniqueCryptProv ephemeral;
  ASSERT_TRUE(plat::CryptAcquireContextW(ephemeral.put(), nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL,
                                         CRYPT_VERIFYCONTEXT));
  EXPECT_EQ(Text(ephemeral.get(), PP_CONTAINER), "");
}

TEST_F(ProviderParamTest, AlgorithmRecords) {
  std::vector<Record> base;
  std::vector<Record> enhanced;
  for (const char16_t* provider : {MS_DEF_PROV_W, MS_ENHANCED_PROV_W}) {
    plat::UniqueCryptProv prov;
    ASSERT_TRUE(plat::CryptAcquireContextW(prov.put(), nullptr, provider, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    (provider == MS_DEF_PROV_W ? base : enhanced) = Algorithms(prov.get());
    // CRYPT_FIRST starts again.
    plat::BYTE raw[88];
    DWORD size = sizeof raw;
    ASSERT_TRUE(plat::CryptGetProvParam(prov.get(), PP_ENUMALGS_EX, raw, &size, CRYPT_FIRST));
    // The identifier is stored low byte first, so CALG_SHA1 (0x8004) arrives as 04 80. The
    // enumeration above had already reached its end, so this call can only deliver the first
    // record by starting over.
    EXPECT_EQ(raw[0] | raw[1] << 8, static_cast<int>((provider == MS_DEF_PROV_W ? base : enhanced)[0].algId));
  }
  for (const auto* records : {&base, &enhanced}) {
    const Record* sha1 = Find(*records, CALG_SHA1);
    ASSERT_NE(sha1, nullptr);
    EXPECT_EQ(sha1->defaultLen, 160u);
    EXPECT_EQ(sha1->name, "SHA-1");
    // These have to be assertions that stop the test: the checks after the loop dereference the
    // result of Find for CALG_RSA_KEYX without testing for null.
    ASSERT_NE(Find(*records, CALG_MD5), nullptr);
    ASSERT_NE(Find(*records, CALG_RSA_KEYX), nullptr);
    ASSERT_NE(Find(*records, CALG_RSA_SIGN), nullptr);
    EXPECT_EQ(Find(*records, CALG_SM3), nullptr);
  }
  EXPECT_EQ(Find(base, CALG_RSA_KEYX)->maxLen, 1024u) << "the Base provider keeps exchange keys small";
  EXPECT_EQ(Find(enhanced, CALG_RSA_KEYX)->maxLen, 16384u);
  EXPECT_EQ(Find(enhanced, CALG_RSA_KEYX)->defaultLen, 1024u);
}

TEST_F(ProviderParamTest, Sm2ProviderAlgorithms) {
  if (!HaveVendorProviders()) GTEST_SKIP() << "SM2 needs a vendor provider; the platform here (Wine) has none";
  plat::UniqueCryptProv prov;
  ASSERT_TRUE(plat::CryptAcquireContextW(prov.put(), nullptr, VARNEL_SM2_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  EXPECT_EQ(Text(prov.get(), PP_NAME), plat::U16ToUtf8(VARNEL_SM2_PROV_W));
  std::vector<Record> records = Algorithms(prov.get());
  for (plat::ALG_ID alg : {CALG_SM3, CALG_SM2_KEYX, CALG_SM2_SIGN}) {
    const Record* r = Find(records, alg);
    ASSERT_NE(r, nullptr) << std::hex << alg;
    EXPECT_EQ(r->defaultLen, 256u);
  }
  // The SM2 provider must not offer RSA exchange keys, just as the RSA providers above must not
  // list SM3.
  EXPECT_EQ(Find(records, CALG_RSA_KEYX), nullptr);
}

TEST_F(ProviderParamTest, ProviderList) {
  std::vector<std::pair<std::u16string, DWORD>> listed;
  DWORD index = 0;
  // The index grows until the call fails; the check after the loop makes sure that it failed
  // because the list ended.
  for (;; ++index) {
    DWORD type = 0;
    DWORD size = 0;
    if (!plat::CryptEnumProvidersW(index, nullptr, 0, &type, nullptr, &size)) break;
    // The size is in bytes and the string in two-byte units, hence the halving. The count includes
    // the NUL, which the resize below removes.
    std::u16string name(size / 2, u'\0');
    // Four bytes hold just two UTF-16 units, too few for a provider name.
    DWORD small = 4;
    EXPECT_FALSE(plat::CryptEnumProvidersW(index, nullptr, 0, &type, name.data(), &small));
    EXPECT_EQ(LastError(), ERROR_MORE_DATA);
    // The size needed comes back too (Wine leaves the length alone).
    if (HaveOwnProviders()) {
      EXPECT_EQ(small, size);
    }
    ASSERT_TRUE(plat::CryptEnumProvidersW(index, nullptr, 0, &type, name.data(), &size));
    name.resize(plat::WcsLen(name.c_str()));
    listed.emplace_back(name, type);
  }
  EXPECT_EQ(LastError(), ERROR_NO_MORE_ITEMS);
  // Gives 0 for a provider that is not listed, which equals none of the expected types, so a
  // missing name fails the comparison.
  auto typeOf = [&](const char16_t* name) -> DWORD {
    for (const auto& [n, t] : listed) {
      if (n == name) return t;
    }
    return 0;
  };
  EXPECT_EQ(typeOf(MS_DEF_PROV_W), PROV_RSA_FULL);
  EXPECT_EQ(typeOf(MS_ENHANCED_PROV_W), PROV_RSA_FULL);
  EXPECT_EQ(typeOf(MS_ENH_RSA_AES_PROV_W), PROV_RSA_AES);
  if (HaveOwnProviders()) {
    // Ours, in this order: the three compatibility names, then the vendor providers.
    std::vector<std::pair<std::u16string, DWORD>> expected{{MS_DEF_PROV_W, PROV_RSA_FULL},
                                                           {MS_ENHANCED_PROV_W, PROV_RSA_FULL},
                                                           {MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES},
                                                           {VARNEL_SM2_PROV_W, PROV_RSA_FULL},
                                                           {VARNEL_RSA_PROV_W, PROV_RSA_FULL}};
    EXPECT_EQ(listed, expected);
    for (const char16_t* vendor : {VARNEL_SM2_PROV_W, VARNEL_RSA_PROV_W}) {
      EXPECT_EQ(plat::WcsStr(vendor, u"Microsoft"), std::u16string_view::npos);
    }
  }
  DWORD type = 0;
  DWORD size = 0;
  EXPECT_FALSE(plat::CryptEnumProvidersW(0, nullptr, 1, &type, nullptr, &size));
  EXPECT_EQ(LastCode(), NTE_BAD_FLAGS);
  // The reserved argument must be a null pointer; pointing to a zero is refused as well.
  DWORD reserved = 0;
  EXPECT_FALSE(plat::CryptEnumProvidersW(0, &reserved, 0, &type, nullptr, &size));
  EXPECT_EQ(LastError(), ERROR_INVALID_PARAMETER);
}

// The cases for our own providers skip where those are missing; that must
// be only where the platform's providers stand in for them.
TEST(OwnProviders, AreListedUnlessUnderWine) { EXPECT_EQ(HaveOwnProviders(), !kUnderWine); }
// The vendor cases run on both targets: under Wine the build's CSP DLLs are
// registered before the tests.
TEST(VendorProviders, AreListedEverywhere) { EXPECT_TRUE(HaveVendorProviders()); }

TEST_F(ProviderParamTest, RandomNumbers) {
  plat::UniqueCryptProv prov;
  ASSERT_TRUE(plat::CryptAcquireContextW(prov.put(), nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  Bytes a(32);
  Bytes b(32);
  ASSERT_TRUE(plat::CryptGenRandom(prov.get(), 32, a.data()));
  ASSERT_TRUE(plat::CryptGenRandom(prov.get(), 32, b.data()));
  EXPECT_NE(a, b);
  // Catches a call that reports success without writing to the buffer, which would leave all 32
  // bytes zero.
  EXPECT_NE(a, Bytes(32));
}

}  // namespace
}  // namespace crypto_test
