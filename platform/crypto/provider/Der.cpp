/*
 * Writes and reads the small subset of DER that the key and envelope code needs. The writers
 * append to the caller's buffer, with AppendDerElement building on AppendDerHeader, and DerElement
 * wraps them in a new buffer. ReadDerElement returns views into its input, so that input must
 * outlive them. It and EncodeOidContent set their outputs only on success.
 */
#include "platform/crypto/provider/Der.h"

#include <limits>

namespace plat::crypto_provider {
namespace {

// Seven bits an octet, high group first, with the top bit set on all but the last: 300 gives 82
// 2C. A 64-bit value needs at most ten groups.
void AppendBase128(Bytes& out, std::uint64_t value) {
  std::uint8_t groups[10];
  int n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

bool ParseArc(std::string_view text, std::uint64_t* value) {
  if (text.empty()) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so v * 10 + digit cannot wrap.
    if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

}  // namespace

// A length of 300 needs two octets of its own, so the header is four: tag, 82, 01, 2C.
std::size_t DerHeaderSize(std::size_t length) {
  std::size_t octets = 0;
  if (length >= 0x80) {
    for (std::size_t rest = length; rest != 0; rest >>= 8) ++octets;
  }
  return 2 + octets;
}

void AppendDerHeader(Bytes& out, std::uint8_t tag, std::size_t length) {
  out.push_back(tag);
  if (length < 0x80) {
    out.push_back(static_cast<std::uint8_t>(length));
    return;
  }
  int octets = static_cast<int>(DerHeaderSize(length) - 2);
  out.push_back(static_cast<std::uint8_t>(0x80 | octets));
  for (int i = octets - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
}

void AppendDerElement(Bytes& out, std::uint8_t tag, std::span<const std::uint8_t> content) {
  AppendDerHeader(out, tag, content.size());
  out.insert(out.end(), content.begin(), content.end());
}

Bytes DerElement(std::uint8_t tag, std::span<const std::uint8_t> content) {
  Bytes out;
  out.reserve(content.size() + 6);
  AppendDerElement(out, tag, content);
  return out;
}

bool ReadDerElement(std::span<const std::uint8_t> in, std::uint8_t* tag, std::span<const std::uint8_t>* content,
                    std::span<const std::uint8_t>* rest) {
  if (in.size() < 2 || (in[0] & 0x1F) == 0x1F) return false;
  std::size_t at = 2;
  std::size_t len = in[1];
  if (len >= 0x80) {
    std::size_t octets = len & 0x7F;
    // Refuses the indefinite form 80, more than four length octets and a leading zero octet.
    if (octets == 0 || octets > sizeof(std::uint32_t) || in.size() < at + octets || in[at] == 0) return false;
    len = 0;
    for (std::size_t i = 0; i < octets; ++i) len = len << 8 | in[at + i];
    if (len < 0x80) return false;
    at += octets;
  }
  if (in.size() - at < len) return false;
  *tag = in[0];
  *content = in.subspan(at, len);
  *rest = in.subspan(at + len);
  return true;
}

bool EncodeOidContent(std::string_view dotted, Bytes* content) {
  std::vector<std::uint64_t> arcs;
  for (;;) {
    std::size_t dot = dotted.find('.');
    std::uint64_t arc = 0;
    if (!ParseArc(dotted.substr(0, dot), &arc)) return false;
    arcs.push_back(arc);
    if (dot == std::string_view::npos) break;
    dotted.remove_prefix(dot + 1);
  }
  if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40)) return false;
  // The first two arcs share one number, so 1.2.840 becomes 42 and 840, or 2A 86 48; 80 is the
  // largest amount added to the second arc.
  if (arcs[1] > std::numeric_limits<std::uint64_t>::max() - 80) return false;
  Bytes out;
  AppendBase128(out, arcs[0] * 40 + arcs[1]);
  for (std::size_t i = 2; i < arcs.size(); ++i) AppendBase128(out, arcs[i]);
  *content = std::move(out);
  return true;
}

}  // namespace plat::crypto_provider
