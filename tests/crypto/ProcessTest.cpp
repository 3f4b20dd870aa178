// The key store seen from several processes: what one process makes the
// next one finds, two processes at once lose nothing, and a process killed
// in the middle of its work leaves the store whole.
#include <filesystem>

#include "CryptTestSupport.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace crypto_test {
namespace {

using plat::DWORD;

struct Flavour {
  const char* what;
  const char16_t* provider;
  plat::ALG_ID keyAlg;
  DWORD bits;
  plat::ALG_ID hashAlg;
  bool sm2;
};
void PrintTo(const Flavour& c, std::ostream* os) { *os << '"' << c.what << '"'; }

const Flavour kFlavours[] = {
    {"RSA", MS_ENHANCED_PROV_W, CALG_RSA_SIGN, 1024, CALG_SHA1, false},
    {"SM2", VARNEL_SM2_PROV_W, CALG_SM2_SIGN, 256, CALG_SM3, true},
};

std::string Utf8(const std::u16string& s) { return plat::U16ToUtf8(s); }

// The value after "<key> " on a line of the helper's output.
std::string Field(const std::string& output, const std::string& key) {
  std::size_t at = output.find(key + " ");
  if (at == std::string::npos) return {};
  std::size_t end = output.find_first_of("\r\n", at);
  return output.substr(at + key.size() + 1, end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
}

class ProcessTest : public CryptTest, public ::testing::WithParamInterface<Flavour> {
 protected:
  void SetUp() override {
    CryptTest::SetUp();
    if (GetParam().sm2 && !HaveVendorProviders()) {
      GTEST_SKIP() << "SM2 needs a vendor provider; the platform here (Wine) has none";
    }
  }
  static std::string Arg(DWORD v) { return std::to_string(v); }
};

TEST_P(ProcessTest, NextProcessFindsTheKey) {
  const Flavour& f = GetParam();
  // Made by the other process, found here.
  std::u16string theirs = NewContainer(f.provider);
  ProgramOutput gen = RunHelper({"gen", Utf8(f.provider), Utf8(theirs), Arg(f.keyAlg), Arg(f.bits)});
  ASSERT_EQ(gen.exitCode, 0) << gen.output;
  plat::UniqueCryptProv prov = Open(theirs, f.provider);
  plat::UniqueCryptKey key;
  ASSERT_TRUE(plat::CryptGetUserKey(prov.get(), AT_SIGNATURE, key.put())) << std::hex << LastError();
  EXPECT_EQ(Hex(ExportPublicBlob(key.get())), Field(gen.output, "pub"));

  // Made here, used there: its signature verifies under our public key.
  std::u16string ours = NewContainer(f.provider);
  Bytes blob;
  {
    // Released first: Wine's providers save keys when the context goes.
    plat::UniqueCryptProv mine = Open(ours, f.provider, CRYPT_NEWKEYSET);
    blob = ExportPublicBlob(GenKey(mine.get(), f.keyAlg, f.bits << 16).get());
  }
  Bytes data{'s', 'e', 'c', 'o', 'n', 'd'};
  ProgramOutput sign =
      RunHelper({"sign", Utf8(f.provider), Utf8(ours), Arg(AT_SIGNATURE), Arg(f.hashAlg), Hex(data)});
  ASSERT_EQ(sign.exitCode, 0) << sign.output;
  Bytes sig = FromHex(Field(sign.output, "sig"));
  EXPECT_TRUE(f.sm2 ? OpensslVerifiesSm2(blob, data, sig) : OpensslVerifiesRsa(blob, "sha1", data, sig));
}

// This process keeps its store open between calls; having read it, it still
// sees what another process writes afterwards.
TEST_P(ProcessTest, WhatComesLaterIsSeenAfterOurReads) {
  const Flavour& f = GetParam();
  for (int round = 0; round < 2; ++round) {
    std::u16string theirs = NewContainer(f.provider);
    ProgramOutput gen = RunHelper({"gen", Utf8(f.provider), Utf8(theirs), Arg(f.keyAlg), Arg(f.bits)});
    ASSERT_EQ(gen.exitCode, 0) << gen.output;
    plat::UniqueCryptProv prov = Open(theirs, f.provider);
    plat::UniqueCryptKey key;
    ASSERT_TRUE(plat::CryptGetUserKey(prov.get(), AT_SIGNATURE, key.put())) << round << std::hex << LastError();
    EXPECT_EQ(Hex(ExportPublicBlob(key.get())), Field(gen.output, "pub")) << round;
  }
}

TEST_P(ProcessTest, TwoProcessesAtOnceLoseNothing) {
  const Flavour& f = GetParam();
  constexpr int kCount = 12;
  std::string prefix = RandomName();
  std::vector<std::string> tags{"a", "b"};
  std::vector<std::unique_ptr<plat::ChildProcess>> racers;
  for (const std::string& tag : tags) {
    racers.push_back(std::make_unique<plat::ChildProcess>());
    ASSERT_TRUE(racers.back()->Start(HelperProgram(), {"race", Utf8(f.provider), prefix, tag, std::to_string(kCount),
                                                       Arg(f.keyAlg), Arg(f.sm2 ? 256 : 512)}));
    for (int i = 0; i < kCount; ++i) {
      Track(f.provider, plat::Utf8ToU16(prefix + "-" + tag + "-" + std::to_string(i)));
      if (tag == "a") Track(f.provider, plat::Utf8ToU16(prefix + "-shared-" + std::to_string(i)));
    }
  }
  // Both start together.
  for (auto& r : racers) {
    r->WriteAll("go\n", 3);
    r->CloseInput();
  }
  int won = 0;
  for (auto& r : racers) {
    std::string out;
    char buf[256];
    for (std::size_t n; (n = r->ReadExactly(buf, sizeof buf)) != 0;) out.append(buf, n);
    EXPECT_EQ(r->Wait(), 0) << out;
    EXPECT_NE(out.find("done"), std::string::npos) << out;
    won += std::atoi(Field(out, "won").c_str());
  }
  if (kUnderWine) {
    // Wine's providers look for the container and then create it, two steps
    // the other process can come between, so both may win one.
    EXPECT_GE(won, kCount) << "each contended container was created by a process";
  } else {
    EXPECT_EQ(won, kCount) << "each contended container was created by exactly one process";
  }
  for (int i = 0; i < kCount; ++i) {
    for (const std::string& name : {prefix + "-a-" + std::to_string(i), prefix + "-b-" + std::to_string(i),
                                    prefix + "-shared-" + std::to_string(i)}) {
      SCOPED_TRACE(name);
      plat::UniqueCryptProv prov = Open(plat::Utf8ToU16(name), f.provider);
      plat::UniqueCryptKey key;
      EXPECT_TRUE(plat::CryptGetUserKey(prov.get(), AT_SIGNATURE, key.put())) << std::hex << LastError();
    }
  }
}

TEST_P(ProcessTest, KilledProcessLeavesStoreWhole) {
  const Flavour& f = GetParam();
  std::string prefix = RandomName();
  {
    plat::ChildProcess churn;
    ASSERT_TRUE(churn.Start(HelperProgram(), {"churn", Utf8(f.provider), prefix, Arg(f.keyAlg),
                                              Arg(f.sm2 ? 256 : 1024)}));
    churn.CloseInput();
    int keys = 0;
    for (char c; keys < 6 && churn.ReadExactly(&c, 1) == 1;) keys += c == 'k';
    ASSERT_EQ(keys, 6);
    // Gone mid-flight: the helper dies at its next write, wherever it is.
    churn.CloseOutput();
    EXPECT_NE(churn.Wait(), 0);
  }
  int found = 0;
  for (;; ++found) {
    std::u16string name = plat::Utf8ToU16(prefix + "-" + std::to_string(found));
    Track(f.provider, name);
    plat::UniqueCryptProv prov;
    if (!plat::CryptAcquireContextW(prov.put(), name.c_str(), f.provider, TypeOf(f.provider), 0)) {
      EXPECT_EQ(LastCode(), NTE_BAD_KEYSET);
      break;
    }
    plat::UniqueCryptKey key;
    if (!plat::CryptGetUserKey(prov.get(), AT_SIGNATURE, key.put())) {
      // Only the container being worked on may lack its key.
      EXPECT_EQ(LastCode(), NTE_NO_KEY);
      std::u16string next = plat::Utf8ToU16(prefix + "-" + std::to_string(found + 1));
      Track(f.provider, next);
      plat::HCRYPTPROV h = 0;
      EXPECT_FALSE(plat::CryptAcquireContextW(&h, next.c_str(), f.provider, TypeOf(f.provider), 0));
      ++found;
      break;
    }
    EXPECT_EQ(SignData(prov.get(), f.hashAlg, AT_SIGNATURE, {1, 2, 3}).size(), f.sm2 ? 64u : 128u);
  }
  EXPECT_GE(found, 6);
  // And the store takes new work.
  std::u16string after = NewContainer(f.provider);
  plat::UniqueCryptProv prov = Open(after, f.provider, CRYPT_NEWKEYSET);
  GenKey(prov.get(), f.keyAlg, f.bits << 16);
}

INSTANTIATE_TEST_SUITE_P(Flavours, ProcessTest, ::testing::ValuesIn(kFlavours),
                         [](const ::testing::TestParamInfo<Flavour>& p) { return std::string(p.param.what); });

class StoreFilesTest : public CryptTest {};

TEST_F(StoreFilesTest, PrivateToTheUser) {
  if (!HaveOwnProviders()) GTEST_SKIP() << "the platform (Wine) keeps its keys elsewhere";
  std::u16string name = NewContainer(MS_ENHANCED_PROV_W);
  plat::UniqueCryptProv prov = Open(name, MS_ENHANCED_PROV_W, CRYPT_NEWKEYSET);
  GenKey(prov.get(), AT_KEYEXCHANGE, 512u << 16);
  namespace fs = std::filesystem;
  // The store lives where VARNEL_DATA_DIR says.
  fs::path folder = HostPath(DataFolder());
  ASSERT_TRUE(fs::exists(folder / "varnel.db"));
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder / "varnel.db").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace crypto_test
