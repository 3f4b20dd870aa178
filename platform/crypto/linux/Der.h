#pragma once
// The few DER pieces the encoder and the public-key export build.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace plat::crypto_linux {

using Bytes = std::vector<std::uint8_t>;

// Tag, definite length in its shortest form, content.
void AppendDerElement(Bytes& out, std::uint8_t tag, std::span<const std::uint8_t> content);
Bytes DerElement(std::uint8_t tag, std::span<const std::uint8_t> content);

// The content octets of an OBJECT IDENTIFIER from its dotted text: two or
// more decimal arcs of at most 64 bits, no signs, blanks or empty arcs, the
// first arc 0 to 2 and, under 0 and 1, the second below 40. false otherwise.
bool EncodeOidContent(std::string_view dotted, Bytes* content);

}  // namespace plat::crypto_linux
