// The registry layer: the real registry on Windows, our hive elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ErrorCodes.h"
#include "platform/Registry.h"

namespace {

// Creates keys and values under this one key of the current user and checks the codes, sizes and
// names the layer gives back. The calls return their error directly, zero for success, rather than
// through the last error. The tests count on the key being absent when they start, which TearDown
// provides by removing it after each one.
constexpr char16_t kTestKey[] = u"Software\\VarnelRegistryTest";

// The tests share one key; CTest runs them one at a time (RUN_SERIAL).
class Registry : public ::testing::Test {
 protected:
  // Children go first, because a key with subkeys cannot be deleted. Results are ignored, as a
  // test makes only some of these keys. A test that creates a child under another name must add it
  // to this list, or the parent stays behind.
  void TearDown() override {
    for (const char16_t* child : {u"Child", u"b", u"A", u"c"}) {
      plat::RegDeleteKeyW(plat::HKeyCurrentUser(), (std::u16string(kTestKey) + u"\\" + child).c_str());
    }
    plat::RegDeleteKeyW(plat::HKeyCurrentUser(), kTestKey);
  }
};

TEST_F(Registry, ValuesRoundTripWithTheirTypes) {
  plat::RegKey key;
  plat::DWORD disposition = 0;
  ASSERT_EQ(plat::RegCreateKeyExW(plat::HKeyCurrentUser(), kTestKey, plat::KEY_ALL_ACCESS_, key.put(), &disposition),
            0);
  // 1 says the key was created, 2 would say it was already there, so a leftover key fails here.
  EXPECT_EQ(disposition, 1u);
  // The top bit is set, so a value that passes through a signed or narrower type on the way would
  // show.
  plat::DWORD d = 0x80000005u;
  ASSERT_EQ(plat::RegSetValueExW(key.get(), u"Flags", plat::REG_DWORD_, reinterpret_cast<plat::BYTE*>(&d), 4), 0);
  // Characters that a store kept as text would have to escape, and one outside ASCII. The size is
  // in bytes with the NUL: 8 units, 16 bytes.
  const char16_t text[] = u"a=b%c\n张";
  ASSERT_EQ(plat::RegSetValueExW(key.get(), u"Text", plat::REG_SZ_, reinterpret_cast<const plat::BYTE*>(text),
                                 sizeof text),
            0);
  const plat::BYTE blob[] = {0, 1, 0xFF, '\n'};
  ASSERT_EQ(plat::RegSetValueExW(key.get(), u"Blob", plat::REG_BINARY_, blob, sizeof blob), 0);

  // Opened while the first handle is still open, so the values must be visible without closing it.
  plat::RegKey again;
  ASSERT_EQ(plat::RegOpenKeyExW(plat::HKeyCurrentUser(), u"SOFTWARE\\varnelregistrytest", 0, plat::KEY_READ_, again.put()),
            0)
      << "key names compare without case";
  plat::DWORD read = 0;
  EXPECT_TRUE(plat::RegReadDword(again.get(), u"flags", &read));
  EXPECT_EQ(read, d);

  char16_t buf[32] = {};
  plat::DWORD type = 0, size = sizeof buf;
  ASSERT_EQ(plat::RegQueryValueExW(again.get(), u"Text", &type, reinterpret_cast<plat::BYTE*>(buf), &size), 0);
  EXPECT_EQ(type, plat::REG_SZ_);
  EXPECT_EQ(size, sizeof text);
  EXPECT_EQ(std::u16string(buf), text);

  plat::BYTE out[8];
  // Two bytes of room for a four-byte value: the call fails but reports the size needed.
  size = 2;
  EXPECT_EQ(plat::RegQueryValueExW(again.get(), u"Blob", &type, out, &size), static_cast<plat::LONG>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 4u);
  // The size is both input and output, so it must be set to the buffer's full size again before
  // the next call.
  size = sizeof out;
  ASSERT_EQ(plat::RegQueryValueExW(again.get(), u"Blob", &type, out, &size), 0);
  EXPECT_EQ(std::vector<plat::BYTE>(out, out + size), std::vector<plat::BYTE>(blob, blob + 4));

  EXPECT_EQ(plat::RegQueryValueExW(again.get(), u"Missing", &type, out, &size), static_cast<plat::LONG>(ERROR_FILE_NOT_FOUND));
  // The value exists but is a string, and that is no DWORD.
  EXPECT_FALSE(plat::RegReadDword(again.get(), u"Text", &read));
}

TEST_F(Registry, MissingKeysAndDeletion) {
  plat::RegKey key;
  EXPECT_EQ(plat::RegOpenKeyExW(plat::HKeyCurrentUser(), u"Software\\VarnelRegistryTest\\Nope", 0, plat::KEY_READ_,
                                key.put()),
            static_cast<plat::LONG>(ERROR_FILE_NOT_FOUND));
  plat::RegKey child;
  // The parent does not exist yet either; one call creates both levels.
  ASSERT_EQ(plat::RegCreateKeyExW(plat::HKeyCurrentUser(), u"Software\\VarnelRegistryTest\\Child", plat::KEY_ALL_ACCESS_,
                                  child.put(), nullptr),
            0);
  EXPECT_NE(plat::RegDeleteKeyW(plat::HKeyCurrentUser(), kTestKey), 0) << "a key with subkeys stays";
  // Deletion works although child still holds this key open.
  EXPECT_EQ(plat::RegDeleteKeyW(plat::HKeyCurrentUser(), u"Software\\VarnelRegistryTest\\Child"), 0);
  EXPECT_EQ(plat::RegDeleteKeyW(plat::HKeyCurrentUser(), kTestKey), 0);
  plat::RegKey gone;
  EXPECT_EQ(plat::RegOpenKeyExW(plat::HKeyCurrentUser(), kTestKey, 0, plat::KEY_READ_, gone.put()),
            static_cast<plat::LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Registry, SubkeysAreListedAndFollowDeletion) {
  plat::RegKey key;
  ASSERT_EQ(plat::RegCreateKeyExW(plat::HKeyCurrentUser(), kTestKey, plat::KEY_ALL_ACCESS_, key.put(), nullptr), 0);
  for (const char16_t* name : {u"b", u"A", u"c"}) {
    plat::RegKey child;
    ASSERT_EQ(plat::RegCreateKeyExW(key.get(), name, plat::KEY_ALL_ACCESS_, child.put(), nullptr), 0);
  }
  const plat::BYTE value[] = {1};
  ASSERT_EQ(plat::RegSetValueExW(key.get(), u"NotAKey", plat::REG_BINARY_, value, 1), 0);
  std::vector<std::u16string> names;
  ASSERT_EQ(plat::RegListSubKeys(key.get(), &names), 0);
  // The order of the listing is not part of the test. Sorting goes by code unit, which puts A
  // before b.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"b", u"c"})) << "values are no subkeys";

  char16_t small[1];
  plat::DWORD cch = 1;  // no room for the NUL after a one-letter name
  EXPECT_EQ(plat::RegEnumKeyExW(key.get(), 0, small, &cch), static_cast<plat::LONG>(ERROR_MORE_DATA));
  char16_t name[8];
  cch = 8;
  // Three subkeys have the indexes 0 to 2, so 3 is the first past the end.
  EXPECT_EQ(plat::RegEnumKeyExW(key.get(), 3, name, &cch), static_cast<plat::LONG>(ERROR_NO_MORE_ITEMS));

  ASSERT_EQ(plat::RegDeleteKeyW(key.get(), u"B"), 0) << "deletion names keys without case";
  // The vector still holds the three old names; the expected two come out only if the call
  // replaces its content.
  ASSERT_EQ(plat::RegListSubKeys(key.get(), &names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"c"}));
  EXPECT_EQ(plat::RegDeleteKeyW(key.get(), u"b"), static_cast<plat::LONG>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
