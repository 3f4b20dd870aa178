#pragma once
// The few DER pieces the encoder and the public-key export build, and the
// reader of the envelope structure that vendor providers take.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace plat::crypto_provider {

using Bytes = std::vector<std::uint8_t>;

// Tag, definite length in its shortest form, content. The header alone, and
// its size, let an encoder write a large content once into its final place.
std::size_t DerHeaderSize(std::size_t length);
void AppendDerHeader(Bytes& out, std::uint8_t tag, std::size_t length);
void AppendDerElement(Bytes& out, std::uint8_t tag, std::span<const std::uint8_t> content);
Bytes DerElement(std::uint8_t tag, std::span<const std::uint8_t> content);

// Reads the element at the start of in: single-octet tags, definite lengths
// in their shortest form. On success *content is its content and *rest what
// follows it; false for anything else.
bool ReadDerElement(std::span<const std::uint8_t> in, std::uint8_t* tag, std::span<const std::uint8_t>* content,
                    std::span<const std::uint8_t>* rest);

// The content octets of an OBJECT IDENTIFIER from its dotted text: two or
// more decimal arcs of at most 64 bits, no signs, blanks or empty arcs, the
// first arc 0 to 2 and, under 0 and 1, the second below 40. false otherwise.
bool EncodeOidContent(std::string_view dotted, Bytes* content);

}  // namespace plat::crypto_provider
