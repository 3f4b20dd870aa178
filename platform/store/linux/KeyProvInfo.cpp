/*
 * Carries a key-provider property between the platform structure with its loose pointers, an
 * owning KeyProvInfo, a flat record for storage and a single buffer for callers. FromPlatform
 * followed by Serialize is the way in; Parse followed by Flatten is the way out. Parse must read
 * the fields in exactly the order Serialize writes them, so a change to one needs the same change
 * in the other. A null name stays distinct from an empty one in each of these forms.
 */
#include "platform/store/linux/KeyProvInfo.h"

#include <cstring>

namespace plat::store_impl {
namespace {

constexpr DWORD kVersion = 1;
// Stands in the length word of a null name; an empty name has length 0 there.
constexpr DWORD kNullText = 0xFFFFFFFF;

void PutU32(Bytes* out, DWORD v) {
  // Shifting fixes the byte order whatever the host: 0x01020304 is stored as 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<BYTE>(v >> shift));
}

void PutText(Bytes* out, const std::optional<std::u16string>& text) {
  if (!text) {
    PutU32(out, kNullText);
    return;
  }
  // The length counts UTF-16 units, not bytes: "AB" becomes 02 00 00 00 41 00 42 00.
  PutU32(out, static_cast<DWORD>(text->size()));
  for (char16_t c : *text) {
    out->push_back(static_cast<BYTE>(c & 0xFF));
    out->push_back(static_cast<BYTE>(c >> 8));
  }
}

// Holds a reference to the bytes, so they must outlive the reader. pos_ never passes the end,
// which keeps the subtraction in the bounds checks from wrapping.
class Reader {
 public:
  explicit Reader(const Bytes& bytes) : bytes_(bytes) {}
  bool U32(DWORD* v) {
    if (bytes_.size() - pos_ < 4) return false;
    *v = 0;
    for (int i = 0; i < 4; ++i) *v |= static_cast<DWORD>(bytes_[pos_++]) << (8 * i);
    return true;
  }
  bool Raw(std::size_t n, Bytes* out) {
    if (bytes_.size() - pos_ < n) return false;
    out->assign(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return true;
  }
  bool Text(std::optional<std::u16string>* text) {
    DWORD n = 0;
    if (!U32(&n)) return false;
    if (n == kNullText) {
      text->reset();
      return true;
    }
    Bytes raw;
    // Reading the raw bytes first bounds n by what is left, so a false length fails here before
    // the string is allocated.
    if (!Raw(std::size_t{n} * 2, &raw)) return false;
    std::u16string value(n, u'\0');
    for (std::size_t i = 0; i < n; ++i) value[i] = static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
    *text = std::move(value);
    return true;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  const Bytes& bytes_;
  std::size_t pos_ = 0;
};

// Integer division drops the remainder: AlignUp(13, 8) is 20 / 8 * 8 = 16, and 16 stays 16.
std::size_t AlignUp(std::size_t n, std::size_t a) { return (n + a - 1) / a * a; }

std::optional<std::u16string> TextOf(const char16_t* psz) {
  if (psz == nullptr) return std::nullopt;
  return std::u16string(psz);
}

}  // namespace

KeyProvInfo FromPlatform(const CRYPT_KEY_PROV_INFO& info) {
  KeyProvInfo out;
  out.container = TextOf(info.pwszContainerName);
  out.provider = TextOf(info.pwszProvName);
  out.dwProvType = info.dwProvType;
  out.dwFlags = info.dwFlags;
  out.dwKeySpec = info.dwKeySpec;
  for (DWORD i = 0; i < info.cProvParam && info.rgProvParam != nullptr; ++i) {
    const CRYPT_KEY_PROV_PARAM& p = info.rgProvParam[i];
    // A null data pointer gives empty data whatever cbData says.
    Bytes data = p.pbData != nullptr ? Bytes(p.pbData, p.pbData + p.cbData) : Bytes{};
    out.params.push_back(KeyProvParam{p.dwParam, p.dwFlags, std::move(data)});
  }
  return out;
}

Bytes Serialize(const KeyProvInfo& info) {
  Bytes out;
  PutU32(&out, kVersion);
  PutU32(&out, info.dwProvType);
  PutU32(&out, info.dwFlags);
  PutU32(&out, info.dwKeySpec);
  PutText(&out, info.container);
  PutText(&out, info.provider);
  PutU32(&out, static_cast<DWORD>(info.params.size()));
  for (const auto& p : info.params) {
    PutU32(&out, p.dwParam);
    PutU32(&out, p.dwFlags);
    PutU32(&out, static_cast<DWORD>(p.data.size()));
    out.insert(out.end(), p.data.begin(), p.data.end());
  }
  return out;
}

// On failure info may be partly overwritten, so callers must use it only after true. Bytes left
// over after the last parameter also make it fail.
bool Parse(const Bytes& stored, KeyProvInfo* info) {
  Reader r(stored);
  DWORD version = 0;
  DWORD count = 0;
  if (!r.U32(&version) || version != kVersion || !r.U32(&info->dwProvType) || !r.U32(&info->dwFlags) ||
      !r.U32(&info->dwKeySpec) || !r.Text(&info->container) || !r.Text(&info->provider) || !r.U32(&count)) {
    return false;
  }
  info->params.clear();
  for (DWORD i = 0; i < count; ++i) {
    KeyProvParam p;
    DWORD size = 0;
    if (!r.U32(&p.dwParam) || !r.U32(&p.dwFlags) || !r.U32(&size) || !r.Raw(size, &p.data)) return false;
    info->params.push_back(std::move(p));
  }
  return r.AtEnd();
}

std::size_t Flatten(const KeyProvInfo& info, BYTE* out) {
  // The first half only adds up offsets, in the order head, records, data, names; the size query
  // and the writing call share it and so agree on the layout.
  std::size_t size = sizeof(CRYPT_KEY_PROV_INFO);
  const std::size_t paramsAt = AlignUp(size, alignof(CRYPT_KEY_PROV_PARAM));
  size = paramsAt + info.params.size() * sizeof(CRYPT_KEY_PROV_PARAM);
  std::vector<std::size_t> dataAt;
  for (const auto& p : info.params) {
    dataAt.push_back(size);
    size += p.data.size();
  }
  // Parameter data may end on an odd offset, and the names need two-byte alignment: 101 becomes
  // 102.
  size = AlignUp(size, alignof(char16_t));
  const std::size_t containerAt = size;
  if (info.container) size += (info.container->size() + 1) * sizeof(char16_t);
  const std::size_t providerAt = size;
  if (info.provider) size += (info.provider->size() + 1) * sizeof(char16_t);
  if (out == nullptr) return size;

  // Zeroing first gives the padding between the parts a defined value.
  std::memset(out, 0, size);
  auto writeText = [out](std::size_t at, const std::optional<std::u16string>& text) -> char16_t* {
    if (!text) return nullptr;
    std::memcpy(out + at, text->c_str(), (text->size() + 1) * sizeof(char16_t));
    return reinterpret_cast<char16_t*>(out + at);
  };
  CRYPT_KEY_PROV_INFO head{};
  head.pwszContainerName = writeText(containerAt, info.container);
  head.pwszProvName = writeText(providerAt, info.provider);
  head.dwProvType = info.dwProvType;
  head.dwFlags = info.dwFlags;
  head.dwKeySpec = info.dwKeySpec;
  head.cProvParam = static_cast<DWORD>(info.params.size());
  head.rgProvParam = info.params.empty() ? nullptr : reinterpret_cast<CRYPT_KEY_PROV_PARAM*>(out + paramsAt);
  // The head is built as a local and copied in once its pointers into out are known.
  std::memcpy(out, &head, sizeof head);
  for (std::size_t i = 0; i < info.params.size(); ++i) {
    const KeyProvParam& p = info.params[i];
    if (!p.data.empty()) std::memcpy(out + dataAt[i], p.data.data(), p.data.size());
    CRYPT_KEY_PROV_PARAM record{p.dwParam, p.data.empty() ? nullptr : out + dataAt[i],
                                static_cast<DWORD>(p.data.size()), p.dwFlags};
    std::memcpy(out + paramsAt + i * sizeof record, &record, sizeof record);
  }
  return size;
}

}  // namespace plat::store_impl
