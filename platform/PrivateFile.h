#pragma once
// Appending to a file that is the user's alone, such as a debug log named by
// a variable: only a regular file, reached without a link at its end and
// opened without waiting (a FIFO or a device is refused); a file of ours
// that others may read is tightened to 0600, anyone else's is refused.
// Linux only: what asks for it (the PKCS#11 module) is built only there.
#include <cstddef>

namespace plat {

// The bytes in one write, so that the lines of several writers stay whole;
// false when they were not written.
bool AppendToPrivateFile(const char* pszPath, const char* pbData, std::size_t cbData) noexcept;

}  // namespace plat
