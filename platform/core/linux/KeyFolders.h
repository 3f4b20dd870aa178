#pragma once
// The registry hive's folders and files on Linux. The hive's root is where
// the configuration puts it; below it every folder and file is reached
// through the folder that holds it, and never through a link, whoever put
// one there: a key's values, its lock and its temporary file are written
// only inside the hive. All return a Win32 error number.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/Types.h"
#include "platform/core/linux/Descriptor.h"

namespace plat::linux_impl {

// The root folder of a hive; made, with its parents, when create is set
// (the root itself with the given mode).
LONG OpenHiveRoot(const std::string& path, bool create, mode_t mode, Descriptor* folder);

// The folder of the key name below parent, whose name matches without
// case; made when create is set, and then *created is true.
LONG OpenSubKeyFolder(int parent, const std::string& name, bool create, Descriptor* folder, bool* created);

// The names of the key's subkeys, sorted, so that indexes stay put between calls.
std::vector<std::string> SubKeyNames(int folder);

// Serialises read-modify-write of one key's values between processes while
// *lock is held.
LONG LockKey(int folder, Descriptor* lock);

// The text of the key's values file; false when there is none to read.
bool ReadValuesFile(int folder, std::string* text);

// Replaces the key's values file with text, all at once; with the key locked.
LONG WriteValuesFile(int folder, const std::string& text);

// Deletes the key name below parent with its files; a key with subkeys stays.
LONG DeleteSubKeyFolder(int parent, const std::string& name);

}  // namespace plat::linux_impl
