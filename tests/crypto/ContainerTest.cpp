// Key containers: the flags of CryptAcquireContextW and the errors the
// platform gives, run against every provider they apply to.
#include "CryptTestSupport.h"

namespace crypto_test {
namespace {

using plat::DWORD;

enum class Before { Absent, Present };
enum class Name { Given, Upper, None };
// One call of CryptAcquireContextW: the state before it, its arguments and its result. The text in
// what also becomes the test's name, so it must stay unique after CaseName has replaced spaces and
// punctuation.
struct AcquireCase {
  const char* what;
  const char16_t* provider;
  DWORD type;  // kOwnType: the type of the named provider
  Before before;
  Name name;
  DWORD flags;
  // Signed, because it is compared with LastCode(), which gives the NTE_ codes as negative
  // numbers.
  std::int32_t error;  // 0: success
  Where where;
};
// Found by GoogleTest through the namespace of AcquireCase; a failing row is then shown by its
// text rather than as raw bytes.
void PrintTo(const AcquireCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

// A value apart from 0, since 0 is itself tested as a type in "no provider type".
constexpr DWORD kOwnType = 0xFFFFFFFF;

const char16_t* const kBase = MS_DEF_PROV_W;
const char16_t* const kEnh = MS_ENHANCED_PROV_W;
const char16_t* const kAes = MS_ENH_RSA_AES_PROV_W;
const char16_t* const kSm2 = VARNEL_SM2_PROV_W;

const AcquireCase kAcquireCases[] = {
    {"open absent", kBase, kOwnType, Before::Absent, Name::Given, 0, NTE_BAD_KEYSET, Where::Everywhere},
    {"open present", kBase, kOwnType, Before::Present, Name::Given, 0, 0, Where::Everywhere},
    {"name case ignored", kEnh, kOwnType, Before::Present, Name::Upper, 0, 0, Where::Everywhere},
    {"create absent", kEnh, kOwnType, Before::Absent, Name::Given, CRYPT_NEWKEYSET, 0, Where::Everywhere},
    {"create present", kEnh, kOwnType, Before::Present, Name::Given, CRYPT_NEWKEYSET, NTE_EXISTS, Where::Everywhere},
    {"create in AES provider", kAes, kOwnType, Before::Absent, Name::Given, CRYPT_NEWKEYSET, 0, Where::Everywhere},
    {"delete absent", kAes, kOwnType, Before::Absent, Name::Given, CRYPT_DELETEKEYSET, NTE_BAD_KEYSET, Where::Everywhere},
    {"silent open", kEnh, kOwnType, Before::Present, Name::Given, CRYPT_SILENT, 0, Where::Everywhere},
    {"verify without name", kEnh, kOwnType, Before::Absent, Name::None, CRYPT_VERIFYCONTEXT, 0, Where::Everywhere},
    {"verify with name", kEnh, kOwnType, Before::Present, Name::Given, CRYPT_VERIFYCONTEXT, NTE_BAD_FLAGS,
     Where::Everywhere},
    {"create and verify", kEnh, kOwnType, Before::Absent, Name::Given, CRYPT_NEWKEYSET | CRYPT_VERIFYCONTEXT,
     NTE_BAD_FLAGS, Where::Everywhere},
    {"create and delete", kEnh, kOwnType, Before::Absent, Name::Given, CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET,
     NTE_BAD_FLAGS, Where::Everywhere},
    {"SM2 deletion flags", kBase, kOwnType, Before::Present, Name::Given, CRYPT_DELETEKEYSET_SM2, NTE_BAD_FLAGS,
     Where::Everywhere},
    {"empty provider name", u"", PROV_RSA_FULL, Before::Absent, Name::Given, CRYPT_NEWKEYSET, 0, Where::Everywhere},
    {"unknown provider", u"No Such Cryptographic Provider", PROV_RSA_FULL, Before::Absent, Name::Given, 0,
     NTE_KEYSET_NOT_DEF, Where::Everywhere},
    {"AES provider as type 1", kAes, PROV_RSA_FULL, Before::Absent, Name::Given, 0, NTE_PROV_TYPE_NO_MATCH,
     Where::Everywhere},
    {"Enhanced provider as type 24", kEnh, PROV_RSA_AES, Before::Absent, Name::Given, 0, NTE_PROV_TYPE_NO_MATCH,
     Where::Everywhere},
    {"no provider type", kEnh, 0, Before::Absent, Name::Given, 0, NTE_BAD_PROV_TYPE, Where::Everywhere},
    {"default of unknown type", nullptr, 99, Before::Absent, Name::Given, 0, NTE_PROV_TYPE_NOT_DEF,
     Where::Everywhere},
    {"unknown flag", kEnh, kOwnType, Before::Present, Name::Given, 0x100, NTE_BAD_FLAGS, Where::OwnProviders},
    {"machine key sets", kEnh, kOwnType, Before::Present, Name::Given, CRYPT_MACHINE_KEYSET, NTE_BAD_FLAGS,
     Where::OwnProviders},
    {"SM2 open absent", kSm2, kOwnType, Before::Absent, Name::Given, 0, NTE_BAD_KEYSET, Where::VendorProviders},
    {"SM2 verify opens named", kSm2, kOwnType, Before::Present, Name::Given, CRYPT_VERIFYCONTEXT, 0, Where::VendorProviders},
    {"SM2 verify named absent", kSm2, kOwnType, Before::Absent, Name::Given, CRYPT_VERIFYCONTEXT, NTE_BAD_KEYSET,
     Where::VendorProviders},
    {"SM2 verify without name", kSm2, kOwnType, Before::Absent, Name::None, CRYPT_VERIFYCONTEXT, 0, Where::VendorProviders},
    {"SM2 create present", kSm2, kOwnType, Before::Present, Name::Given, CRYPT_NEWKEYSET, NTE_EXISTS, Where::VendorProviders},
    {"RSA vendor create", VARNEL_RSA_PROV_W, PROV_RSA_FULL, Before::Absent, Name::Given, CRYPT_NEWKEYSET, 0,
     Where::VendorProviders},
};

class AcquireContextTest : public CryptTest, public ::testing::WithParamInterface<AcquireCase> {};

TEST_P(AcquireContextTest, GivesThePlatformsResult) {
  const AcquireCase& c = GetParam();
  if (!Runs(c.where)) {
    GTEST_SKIP() << "checks our own providers; the platform's (Wine's) differ or are absent";
  }
  DWORD type = c.type == kOwnType ? TypeOf(c.provider) : c.type;
  std::u16string name = NewContainer(c.provider != nullptr ? c.provider : kEnh);
  if (c.before == Before::Present) Open(name, c.provider, CRYPT_NEWKEYSET);
  std::u16string asked = name;
  if (c.name == Name::Upper) {
    for (char16_t& ch : asked) ch = (ch >= u'a' && ch <= u'z') ? static_cast<char16_t>(ch - 32) : ch;
  }
  plat::HCRYPTPROV h = 0x5A5A;
  plat::BOOL ok = plat::CryptAcquireContextW(&h, c.name == Name::None ? nullptr : asked.c_str(), c.provider, type,
                                             c.flags);
  plat::UniqueCryptProv owner(ok && h != 0 ? h : 0);
  if (c.error == 0) {
    EXPECT_TRUE(ok) << std::hex << LastError();
  } else {
    EXPECT_FALSE(ok);
    EXPECT_EQ(LastCode(), c.error) << std::hex << LastError();
    EXPECT_EQ(h, 0x5A5Au) << "a failed call leaves the handle alone";
  }
}

// Test names may hold only letters, digits and underscores, so "verify with name" becomes
// verify_with_name.
INSTANTIATE_TEST_SUITE_P(Flags, AcquireContextTest, ::testing::ValuesIn(kAcquireCases),
                         [](const ::testing::TestParamInfo<AcquireCase>& p) { return CaseName(p.param.what); });

class ContainerTest : public CryptTest {};

TEST_F(ContainerTest, DeleteRemovesContainerAndZeroesHandle) {
  // The SM2 provider takes its own flags, and the platform's with type 1, as
  // paired containers are deleted whatever their algorithm.
  const std::pair<const char16_t*, DWORD> kDeletions[] = {
      {kEnh, CRYPT_DELETEKEYSET}, {kSm2, CRYPT_DELETEKEYSET_SM2}, {kSm2, CRYPT_DELETEKEYSET}};
  for (auto [provider, deleteFlags] : kDeletions) {
    if (provider == kSm2 && !HaveVendorProviders()) continue;
    SCOPED_TRACE(deleteFlags);
    std::u16string name = NewContainer(provider);
    {
      plat::UniqueCryptProv prov = Open(name, provider, CRYPT_NEWKEYSET);
      GenKey(prov.get(), AT_SIGNATURE, 0);
    }
    plat::HCRYPTPROV h = 0x5A5A;
    ASSERT_TRUE(plat::CryptAcquireContextW(&h, name.c_str(), provider, PROV_RSA_FULL, deleteFlags));
    if (kUnderWine && deleteFlags == CRYPT_DELETEKEYSET_SM2) {
      // advapi32 knows only its own deletion flag: it hands out a context,
      // which releases like any.
      EXPECT_TRUE(plat::CryptReleaseContext(h, 0)) << std::hex << LastError();
    } else {
      EXPECT_EQ(h, 0u);
    }
    EXPECT_FALSE(plat::CryptAcquireContextW(&h, name.c_str(), provider, PROV_RSA_FULL, 0));
    EXPECT_EQ(LastCode(), NTE_BAD_KEYSET);
    // Created again, the container is empty: the old keys went with it.
    plat::UniqueCryptProv again = Open(name, provider, CRYPT_NEWKEYSET);
    plat::UniqueCryptKey key;
    EXPECT_FALSE(plat::CryptGetUserKey(again.get(), AT_SIGNATURE, key.put()));
    EXPECT_EQ(LastCode(), NTE_NO_KEY);
  }
}

TEST_F(ContainerTest, DefaultContainerIsOneContainer) {
  // The default container of the user is named by no name and by "".
  plat::HCRYPTPROV h = 0;
  // The container may already exist, so it is created only after NTE_BAD_KEYSET. It is opened with
  // a null name but created with "", and both must reach the same one. It is not tracked, so
  // TearDown does not delete it.
  if (!plat::CryptAcquireContextW(&h, nullptr, kEnh, PROV_RSA_FULL, 0)) {
    ASSERT_EQ(LastCode(), NTE_BAD_KEYSET);
    ASSERT_TRUE(plat::CryptAcquireContextW(&h, u"", kEnh, PROV_RSA_FULL, CRYPT_NEWKEYSET)) << std::hex << LastError();
  }
  plat::UniqueCryptProv first(h);
  char name[256];
  DWORD size = sizeof name;
  ASSERT_TRUE(plat::CryptGetProvParam(first.get(), PP_CONTAINER, reinterpret_cast<plat::BYTE*>(name), &size, 0));
  // The size counts the closing zero, so an empty name would give 1.
  EXPECT_GT(size, 1u) << "the default container has a name";
  plat::UniqueCryptProv second;
  EXPECT_TRUE(plat::CryptAcquireContextW(second.put(), u"", kEnh, PROV_RSA_FULL, 0)) << std::hex << LastError();
}

// A key made in a verify context can be fetched again from that context, but a second one, opened
// while the first is still alive, does not see it.
TEST_F(ContainerTest, VerifyContextKeysAreEphemeral) {
  plat::UniqueCryptProv prov;
  ASSERT_TRUE(plat::CryptAcquireContextW(prov.put(), nullptr, kEnh, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  // The upper 16 bits of the flags hold the key length in bits: 512 << 16 is 0x02000000.
  plat::UniqueCryptKey generated = GenKey(prov.get(), AT_SIGNATURE, 512u << 16);
  Bytes blob = ExportPublicBlob(generated.get());
  plat::UniqueCryptKey fetched;
  ASSERT_TRUE(plat::CryptGetUserKey(prov.get(), AT_SIGNATURE, fetched.put())) << std::hex << LastError();
  // Two handles to one key may differ in value, so the exported public keys are compared.
  EXPECT_EQ(ExportPublicBlob(fetched.get()), blob);
  plat::UniqueCryptProv other;
  ASSERT_TRUE(plat::CryptAcquireContextW(other.put(), nullptr, kEnh, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  plat::UniqueCryptKey none;
  EXPECT_FALSE(plat::CryptGetUserKey(other.get(), AT_SIGNATURE, none.put()));
  EXPECT_EQ(LastCode(), NTE_NO_KEY);
}

// The type is the same in both calls, so only the provider's name can tell the containers apart.
TEST_F(ContainerTest, SameNameInOtherProviderIsOtherContainer) {
  if (!HaveOwnProviders()) GTEST_SKIP() << "the platform's RSA providers share their containers";
  std::u16string name = NewContainer(kEnh);
  Open(name, kEnh, CRYPT_NEWKEYSET);
  plat::HCRYPTPROV h = 0;
  EXPECT_FALSE(plat::CryptAcquireContextW(&h, name.c_str(), kSm2, PROV_RSA_FULL, 0));
  EXPECT_EQ(LastCode(), NTE_BAD_KEYSET);
}

// Handles that do not exist give the plain system error ERROR_INVALID_PARAMETER, read with
// LastError(), whereas refused flags give an NTE_ code, read with LastCode().
TEST_F(ContainerTest, BadHandlesAreRefused) {
  constexpr plat::HCRYPTPROV kStale = 0x7777;
  plat::UniqueCryptKey key;
  plat::UniqueCryptHash hash;
  DWORD size = 0;
  EXPECT_FALSE(plat::CryptReleaseContext(kStale, 0));
  EXPECT_EQ(LastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(plat::CryptGetUserKey(kStale, AT_SIGNATURE, key.put()));
  EXPECT_EQ(LastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(plat::CryptDestroyKey(0));
  EXPECT_EQ(LastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(plat::CryptDestroyHash(kStale));
  EXPECT_EQ(LastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(plat::CryptGetProvParam(kStale, PP_NAME, nullptr, &size, 0));
  EXPECT_EQ(LastError(), ERROR_INVALID_PARAMETER);

  // A raw handle, because the test releases it itself; an owner would release it once more at the
  // end.
  plat::HCRYPTPROV h = 0;
  ASSERT_TRUE(plat::CryptAcquireContextW(&h, nullptr, kEnh, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
  // Flags are refused, but the context is released all the same.
  EXPECT_FALSE(plat::CryptReleaseContext(h, 1));
  EXPECT_EQ(LastCode(), NTE_BAD_FLAGS);
  // With valid flags this call could fail only because the context is already gone, which proves
  // that the refused call released it.
  EXPECT_FALSE(plat::CryptReleaseContext(h, 0));
  EXPECT_EQ(LastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace crypto_test
