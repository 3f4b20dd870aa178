#pragma once
// What our vendor providers wrote into their key store on Windows, read
// behind their back: the file in the user's roaming application data.
#include <cstdint>
#include <string>
#include <vector>

namespace crypto_test {

using Bytes = std::vector<std::uint8_t>;

// The stored private key of the container's key of keySpec, as it is in the file.
Bytes StoredPrivateKey(const std::u16string& container, std::uint32_t keySpec);
// What DPAPI unseals it to for the current user; empty when it does not.
Bytes Unsealed(const Bytes& sealed);

}  // namespace crypto_test
