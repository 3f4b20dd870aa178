#pragma once
// When a key of the hive last gained or lost a subkey, for those who keep
// what they read of its subkeys between reads.
#include <cstdint>

#include "platform/Registry.h"

namespace plat::linux_impl {

struct KeyStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified = 0;  // nanoseconds
  std::int64_t changed = 0;   // nanoseconds
  std::uint64_t links = 0;    // one more for every subkey
  bool operator==(const KeyStamp&) const = default;
};

// The stamp of an open key. *settled is false while its last change is too
// recent for the file system's clock to tell it from one that follows:
// what was read then must be read again.
LONG ReadKeyStamp(HKEY hKey, KeyStamp* stamp, bool* settled);

}  // namespace plat::linux_impl
