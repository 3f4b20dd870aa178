// CryptEncodeObject for the structure types the program encodes:
// X509_ANY_STRING, PKCS_ATTRIBUTE and X509_BITS. Strings are checked against
// the character set of their type, as the platform's encoder does.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/Text.h"
#include "platform/crypto/provider/Der.h"
#include "platform/crypto/provider/OutBuffer.h"

namespace plat {
namespace {

using crypto_provider::Bytes;
using crypto_provider::kOk;
using crypto_provider::Status;

constexpr std::uint8_t kTagOctetString = 0x04;
constexpr std::uint8_t kTagOid = 0x06;
constexpr std::uint8_t kTagSequence = 0x30;
constexpr std::uint8_t kTagSet = 0x31;
constexpr std::uint8_t kTagBitString = 0x03;

// Characters such as '@', '*', '&' and '_' are outside this set and are refused.
bool IsPrintable(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view(" '()+,-./:=?").find(static_cast<char>(c)) != std::string_view::npos;
}
bool IsNumeric(std::uint8_t c) { return (c >= '0' && c <= '9') || c == ' '; }
bool IsIa5(std::uint8_t c) { return c < 0x80; }

// How one string type with single-octet characters is encoded: its DER tag, the test its
// characters must pass and the status when one fails. refusal is read only after a failed test, so
// the rows without a test leave it 0.
struct NarrowType {
  DWORD valueType;
  std::uint8_t tag;
  bool (*allowed)(std::uint8_t);  // nullptr: any octet
  Status refusal;
};
constexpr NarrowType kNarrowTypes[] = {
    {CERT_RDN_NUMERIC_STRING, 0x12, IsNumeric, static_cast<Status>(CRYPT_E_INVALID_NUMERIC_STRING)},
    {CERT_RDN_PRINTABLE_STRING, 0x13, IsPrintable, static_cast<Status>(CRYPT_E_INVALID_PRINTABLE_STRING)},
    {CERT_RDN_TELETEX_STRING, 0x14, nullptr, 0},
    {CERT_RDN_VIDEOTEX_STRING, 0x15, nullptr, 0},
    {CERT_RDN_IA5_STRING, 0x16, IsIa5, static_cast<Status>(CRYPT_E_INVALID_IA5_STRING)},
    {CERT_RDN_GRAPHIC_STRING, 0x19, nullptr, 0},
    {CERT_RDN_VISIBLE_STRING, 0x1A, nullptr, 0},
    {CERT_RDN_GENERAL_STRING, 0x1B, nullptr, 0},
};

// A cbData of 0 does not mean empty: the text is then NUL-terminated and measured here. Only a
// null pbData, or a NUL at the start, gives an empty value. The result points into the caller's
// memory.
std::span<const std::uint8_t> NarrowValue(const CERT_RDN_VALUE_BLOB& v) {
  if (v.pbData == nullptr) return {};
  std::size_t n = v.cbData != 0 ? v.cbData : std::strlen(reinterpret_cast<const char*>(v.pbData));
  return {v.pbData, n};
}

std::u16string WideValue(const CERT_RDN_VALUE_BLOB& v) {
  if (v.pbData == nullptr) return {};
  // An odd last byte is dropped: a cbData of 5 gives two units.
  std::size_t units = v.cbData / 2;
  std::u16string text(units, u'\0');
  std::memcpy(text.data(), v.pbData, units * 2);
  if (v.cbData == 0) {
    // NUL-terminated; read unit by unit, the bytes need not be aligned.
    for (std::size_t i = 0;; ++i) {
      char16_t c;
      std::memcpy(&c, v.pbData + 2 * i, 2);
      if (c == 0) break;
      text.push_back(c);
    }
  }
  return text;
}

// The text in place when its bytes are aligned for UTF-16 units (a large
// value is then not copied); otherwise a copy in *copy.
std::u16string_view WideView(const CERT_RDN_VALUE_BLOB& v, std::u16string* copy) {
  // A cbData of 0 has to go through WideValue, which looks for the terminator. The view returned
  // refers either to the caller's memory or to *copy, so both must outlive it.
  if (v.pbData != nullptr && v.cbData != 0 && reinterpret_cast<std::uintptr_t>(v.pbData) % alignof(char16_t) == 0) {
    return {reinterpret_cast<const char16_t*>(v.pbData), v.cbData / 2};
  }
  *copy = WideValue(v);
  return *copy;
}

void AppendBigEndian(Bytes& out, std::uint32_t value, int octets) {
  for (int i = octets - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Four octets per code point. A surrogate pair is joined: D83D DE00 gives 10000 + (3D << 10) + 200
// = 1F600 in hexadecimal, written as 00 01 F6 00. A surrogate without its partner becomes FFFD.
Bytes Ucs4BigEndian(std::u16string_view text) {
  Bytes out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // The increment consumes the low surrogate, so the loop does not meet it again as a lone
      // one.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendBigEndian(out, c, 4);
  }
  return out;
}

Status EncodeAnyString(const CERT_NAME_VALUE& value, Bytes* out, std::optional<DWORD>* refusedAt) {
  switch (value.dwValueType) {
    case CERT_RDN_ENCODED_BLOB: {
      auto raw = std::span<const std::uint8_t>(value.Value.pbData, value.Value.pbData ? value.Value.cbData : 0);
      out->assign(raw.begin(), raw.end());
      return kOk;
    }
    case CERT_RDN_OCTET_STRING:
      *out = crypto_provider::DerElement(kTagOctetString, {value.Value.pbData, value.Value.pbData ? value.Value.cbData : 0});
      return kOk;
    case CERT_RDN_UTF8_STRING: {
      // Converted straight behind the header.
      std::u16string copy;
      std::u16string_view text = WideView(value.Value, &copy);
      std::size_t n = U16ToUtf8(text, nullptr);
      out->clear();
      out->reserve(crypto_provider::DerHeaderSize(n) + n);
      crypto_provider::AppendDerHeader(*out, 0x0C, n);
      std::size_t at = out->size();
      out->resize(at + n);
      U16ToUtf8(text, reinterpret_cast<char*>(out->data() + at));
      return kOk;
    }
    case CERT_RDN_BMP_STRING: {
      Bytes content;
      for (char16_t c : WideValue(value.Value)) AppendBigEndian(content, c, 2);
      *out = crypto_provider::DerElement(0x1E, content);
      return kOk;
    }
    case CERT_RDN_UNIVERSAL_STRING:
      *out = crypto_provider::DerElement(0x1C, Ucs4BigEndian(WideValue(value.Value)));
      return kOk;
    case CERT_RDN_ANY_TYPE:
      return static_cast<Status>(E_INVALIDARG);
    default:
      break;
  }
  auto type = std::find_if(std::begin(kNarrowTypes), std::end(kNarrowTypes),
                           [&](const NarrowType& t) { return t.valueType == value.dwValueType; });
  if (type == std::end(kNarrowTypes)) return static_cast<Status>(CRYPT_E_ASN1_CHOICE);
  std::span<const std::uint8_t> chars = NarrowValue(value.Value);
  if (type->allowed != nullptr) {
    auto bad = std::find_if_not(chars.begin(), chars.end(), type->allowed);
    if (bad != chars.end()) {
      *refusedAt = static_cast<DWORD>(bad - chars.begin());
      return type->refusal;
    }
  }
  *out = crypto_provider::DerElement(type->tag, chars);
  return kOk;
}

// DER orders the elements of a SET OF by their encodings, the shorter one
// compared as if padded with zero octets.
bool DerSetOrder(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  std::size_t common = std::min(a.size(), b.size());
  // Empty values may have a null pointer, which memcmp must not be given even for a length of 0.
  int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (c != 0) return c < 0;
  if (a.size() >= b.size()) return false;
  // a is a prefix of b here and comes first only if the rest of b has a nonzero octet. 01 goes
  // before 01 02, while 01 and 01 00 count as equal and stable_sort keeps them in the caller's
  // order.
  return !std::all_of(b.begin() + static_cast<std::ptrdiff_t>(common), b.end(), [](std::uint8_t x) { return x == 0; });
}

// SEQUENCE { OID, SET OF values }, the values copied once, into the result.
Status EncodeAttribute(const CRYPT_ATTRIBUTE& attr, Bytes* out) {
  if (attr.pszObjId == nullptr || (attr.cValue != 0 && attr.rgValue == nullptr)) {
    return static_cast<Status>(E_INVALIDARG);
  }
  Bytes oid;
  if (!crypto_provider::EncodeOidContent(attr.pszObjId, &oid)) return static_cast<Status>(CRYPT_E_ASN1_ERROR);
  std::vector<std::span<const std::uint8_t>> values;
  std::size_t setLength = 0;
  for (DWORD i = 0; i < attr.cValue; ++i) {
    const CRYPT_ATTR_BLOB& v = attr.rgValue[i];
    values.emplace_back(v.pbData, v.pbData ? v.cbData : 0);
    setLength += values.back().size();
  }
  std::stable_sort(values.begin(), values.end(), DerSetOrder);
  const std::size_t oidElement = crypto_provider::DerHeaderSize(oid.size()) + oid.size();
  const std::size_t contentLength = oidElement + crypto_provider::DerHeaderSize(setLength) + setLength;
  out->clear();
  out->reserve(crypto_provider::DerHeaderSize(contentLength) + contentLength);
  crypto_provider::AppendDerHeader(*out, kTagSequence, contentLength);
  crypto_provider::AppendDerElement(*out, kTagOid, oid);
  crypto_provider::AppendDerHeader(*out, kTagSet, setLength);
  for (std::span<const std::uint8_t> v : values) out->insert(out->end(), v.begin(), v.end());
  return kOk;
}

Status EncodeBits(const CRYPT_BIT_BLOB& bits, Bytes* out) {
  if (bits.cUnusedBits > 7) return static_cast<Status>(E_INVALIDARG);
  std::size_t n = bits.pbData != nullptr ? bits.cbData : 0;
  Bytes content;
  content.push_back(static_cast<std::uint8_t>(n == 0 ? 0 : bits.cUnusedBits));
  content.insert(content.end(), bits.pbData, bits.pbData + n);
  if (n != 0) content.back() = static_cast<std::uint8_t>(content.back() & (0xFFu << bits.cUnusedBits));
  *out = crypto_provider::DerElement(kTagBitString, content);
  return kOk;
}

}  // namespace

BOOL CryptEncodeObject(DWORD dwCertEncodingType, const char* lpszStructType, const void* pvStructInfo,
                       BYTE* pbEncoded, DWORD* pcbEncoded) {
  using crypto_provider::Fail;
  if (pcbEncoded == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // Encoders are found by encoding type and structure type; there are none
  // for other encodings or for structure types given by name.
  auto structType = reinterpret_cast<std::uintptr_t>(lpszStructType);
  bool known = lpszStructType == X509_ANY_STRING || lpszStructType == PKCS_ATTRIBUTE || lpszStructType == X509_BITS;
  if ((dwCertEncodingType & (X509_ASN_ENCODING | PKCS_7_ASN_ENCODING)) == 0 || (structType >> 16) != 0 || !known) {
    return Fail(ERROR_FILE_NOT_FOUND);
  }
  if (pvStructInfo == nullptr) return Fail(static_cast<Status>(E_INVALIDARG));
  Bytes encoded;
  Status status = kOk;
  std::optional<DWORD> refusedAt;
  if (lpszStructType == X509_ANY_STRING) {
    status = EncodeAnyString(*static_cast<const CERT_NAME_VALUE*>(pvStructInfo), &encoded, &refusedAt);
  } else if (lpszStructType == PKCS_ATTRIBUTE) {
    status = EncodeAttribute(*static_cast<const CRYPT_ATTRIBUTE*>(pvStructInfo), &encoded);
  } else {
    status = EncodeBits(*static_cast<const CRYPT_BIT_BLOB*>(pvStructInfo), &encoded);
  }
  if (status != kOk) {
    // A refused character is reported by its position, as the platform does.
    if (refusedAt) *pcbEncoded = *refusedAt;
    return Fail(status);
  }
  return crypto_provider::CopyOut(encoded, pbEncoded, pcbEncoded);
}

}  // namespace plat
