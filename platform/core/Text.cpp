/*
 * Gives the program string comparison, search, printf-style formatting and UTF-8/UTF-16 conversion
 * that do not depend on the C run-time's locale or on the width of wchar_t. FormatWV parses the
 * format, turns each argument into a UTF-16 body and sends it through PutPadded into a BoundedOut,
 * which enforces the buffer's size. The converters come in pairs: a raw one that measures or
 * writes, and one returning a string that calls the raw one twice.
 */
#include "platform/Text.h"

#include <cstdint>

namespace plat {
namespace {

// The C run-time's folding in its default "C" locale: ASCII letters only.
char16_t FoldCase(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Appends to a bounded buffer; remembers whether anything was cut.
class BoundedOut {
 public:
  BoundedOut(char16_t* buf, std::size_t cap) : buf_(buf), cap_(cap) {}
  void Put(char16_t c) {
    // One place is held back for the terminator: a capacity of 4 takes "abc", and a fourth
    // character sets cut_. With a capacity of 0 the buffer is never touched.
    if (cap_ != 0 && len_ + 1 < cap_) {
      buf_[len_++] = c;
    } else {
      cut_ = true;
    }
  }
  void Pad(std::size_t n, char16_t c) {
    for (std::size_t i = 0; i < n; ++i) Put(c);
  }
  int Finish() {
    if (cap_ != 0) buf_[len_] = 0;
    // A cut text still stands in the buffer, terminated, although the result is -1.
    return cut_ ? -1 : static_cast<int>(len_);
  }

 private:
  char16_t* buf_;
  std::size_t cap_;
  std::size_t len_ = 0;
  bool cut_ = false;
};

struct Spec {
  bool left = false;
  bool zero = false;
  std::size_t width = 0;
};

void PutPadded(BoundedOut& out, const Spec& spec, std::u16string_view body, bool numeric) {
  // The width is a minimum: a longer body is written whole.
  std::size_t pad = spec.width > body.size() ? spec.width - body.size() : 0;
  if (spec.left) {
    for (char16_t c : body) out.Put(c);
    out.Pad(pad, u' ');
    return;
  }
  if (spec.zero && numeric) {
    std::size_t start = 0;
    // The sign goes ahead of the zeros: -42 with "%05d" has a pad of 2 and gives "-0042", not
    // "00-42".
    if (!body.empty() && body[0] == u'-') {
      out.Put(u'-');
      start = 1;
    }
    out.Pad(pad, u'0');
    for (std::size_t i = start; i < body.size(); ++i) out.Put(body[i]);
    return;
  }
  out.Pad(pad, u' ');
  for (char16_t c : body) out.Put(c);
}

std::u16string Digits(unsigned long long v, unsigned base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char16_t tmp[32];
  std::size_t n = 0;
  // The loop runs at least once, so that 0 gives "0". Digits come out lowest first and are read
  // back in reverse; a 64-bit value needs at most 20 of the 32 places in the bases used here.
  do {
    tmp[n++] = static_cast<char16_t>(digits[v % base]);
    v /= base;
  } while (v != 0);
  std::u16string s;
  while (n != 0) s.push_back(tmp[--n]);
  return s;
}

}  // namespace

std::size_t WcsLen(const char16_t* psz) {
  if (psz == nullptr) return 0;
  std::size_t n = 0;
  while (psz[n] != 0) ++n;
  return n;
}

int WcsNICmp(std::u16string_view a, std::u16string_view b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // A view reads as 0 past its end, so the shorter text sorts first: "ab" against "abc" gives 0
    // - 99.
    int ca = i < a.size() ? FoldCase(a[i]) : 0;
    int cb = i < b.size() ? FoldCase(b[i]) : 0;
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

int WcsICmp(std::u16string_view a, std::u16string_view b) {
  return WcsNICmp(a, b, (a.size() > b.size() ? a.size() : b.size()) + 1);
}

int StrICmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Taken as unsigned, so that the bytes of non-ASCII UTF-8 sort after ASCII where char is
    // signed.
    int ca = static_cast<unsigned char>(*a);
    int cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb || ca == 0) return ca - cb;
  }
}

std::size_t WcsStr(std::u16string_view hay, std::u16string_view needle) {
  return hay.find(needle);
}

std::size_t WcsStrI(std::u16string_view hay, std::u16string_view needle) {
  // The sum avoids hay.size() - needle.size(), which would wrap around for a needle longer than
  // the text. An empty needle is found at 0.
  for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    if (WcsNICmp(hay.substr(i, needle.size()), needle, needle.size()) == 0) return i;
  }
  return std::u16string_view::npos;
}

int FormatW(char16_t* pszBuffer, std::size_t cchBuffer, const char16_t* pszFormat, ...) {
  std::va_list args;
  va_start(args, pszFormat);
  int n = FormatWV(pszBuffer, cchBuffer, pszFormat, args);
  va_end(args);
  return n;
}

int FormatWV(char16_t* pszBuffer, std::size_t cchBuffer, const char16_t* pszFormat, std::va_list args) {
  BoundedOut out(pszBuffer, cchBuffer);
  for (const char16_t* p = pszFormat; p != nullptr && *p != 0; ++p) {
    if (*p != u'%') {
      out.Put(*p);
      continue;
    }
    ++p;
    Spec spec;
    // Flags are read before the width, so a leading 0 is a flag: "%08x" means zero padding and
    // width 8.
    for (;; ++p) {
      if (*p == u'-') spec.left = true;
      else if (*p == u'0') spec.zero = true;
      else break;
    }
    while (*p >= u'0' && *p <= u'9') spec.width = spec.width * 10 + static_cast<std::size_t>(*p++ - u'0');
    // The count picks the type that va_arg reads. One l means long, which has 32 bits on Windows
    // and 64 on 64-bit Linux, so 64-bit values need ll on both.
    int longs = 0;
    bool narrow = false;
    bool wide = false;
    for (;; ++p) {
      if (*p == u'l') ++longs;
      else if (*p == u'h') narrow = true;
      else if (*p == u'w') wide = true;
      else break;
    }
    switch (*p) {
      case u'%':
        out.Put(u'%');
        break;
      case u'c':
        PutPadded(out, spec, std::u16string(1, static_cast<char16_t>(va_arg(args, int))), false);
        break;
      case u'd':
      case u'i': {
        long long v = longs >= 2 ? va_arg(args, long long) : longs == 1 ? va_arg(args, long) : va_arg(args, int);
        // Negated as unsigned, because -v would overflow for the lowest long long; this way it
        // gives 9223372036854775808.
        unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        std::u16string body = Digits(mag, 10, false);
        if (v < 0) body.insert(body.begin(), u'-');
        PutPadded(out, spec, body, true);
        break;
      }
      case u'u':
      case u'x':
      case u'X': {
        unsigned long long v = longs >= 2 ? va_arg(args, unsigned long long)
                               : longs == 1 ? va_arg(args, unsigned long)
                                            : va_arg(args, unsigned int);
        PutPadded(out, spec, Digits(v, *p == u'u' ? 10 : 16, *p == u'X'), true);
        break;
      }
      case u's':
      case u'S': {
        // Plain s takes UTF-16 and plain S takes UTF-8. An h makes either narrow and wins over w
        // and l, which make S wide.
        bool isNarrow = narrow || (*p == u'S' && !wide && longs == 0);
        if (isNarrow) {
          const char* s = va_arg(args, const char*);
          PutPadded(out, spec, s == nullptr ? std::u16string(u"(null)") : Utf8ToU16(s), false);
        } else {
          const char16_t* s = va_arg(args, const char16_t*);
          PutPadded(out, spec, s == nullptr ? std::u16string_view(u"(null)") : std::u16string_view(s), false);
        }
        break;
      }
      case 0:
        // The format ended inside a conversion. Returning here keeps the loop's ++p from stepping
        // over the terminator.
        return out.Finish();
      default:
        // An unknown conversion is printed without its flags and width and takes no argument:
        // "%-5q" gives "%q".
        out.Put(u'%');
        out.Put(*p);
        break;
    }
  }
  return out.Finish();
}

// Returns the number of units the text needs and writes them only if pOut is not null. It neither
// checks the buffer's size nor adds a terminator, so callers measure first.
std::size_t Utf8ToU16(std::string_view s, char16_t* pOut) {
  std::size_t n = 0;
  auto put = [&](std::uint32_t unit) {
    if (pOut != nullptr) pOut[n] = static_cast<char16_t>(unit);
    ++n;
  };
  std::size_t i = 0;
  while (i < s.size()) {
    auto b0 = static_cast<unsigned char>(s[i]);
    // These defaults serve a byte that starts no complete sequence: it gives one U+FFFD and
    // decoding goes on at the next byte, so C3 41 becomes U+FFFD and "A".
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    auto cont = [&](std::size_t k) {
      return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    if (b0 < 0x80) {
      cp = b0;
    } else if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) {
      cp = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      len = 2;
    } else if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
      cp = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      len = 3;
      // Overlong forms and encoded surrogates have the right shape but no valid value. len stays
      // 3, so ED A0 80 gives a single U+FFFD.
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    } else if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
      cp = ((b0 & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
      len = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    }
    if (cp >= 0x10000) {
      // Splits the remaining 20 bits into a surrogate pair: U+1F600 leaves F600, which gives D83D
      // and DE00.
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
    i += len;
  }
  return n;
}

std::size_t U16ToUtf8(std::u16string_view s, char* pOut) {
  std::size_t n = 0;
  auto put = [&](std::uint32_t byte) {
    if (pOut != nullptr) pOut[n] = static_cast<char>(byte);
    ++n;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::uint32_t cp = s[i];
    // Only a high surrogate directly followed by a low one makes a pair, and both units are used
    // up. Any other surrogate becomes U+FFFD, three bytes in UTF-8.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      put(cp);
    } else if (cp < 0x800) {
      put(0xC0 | (cp >> 6));
      put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      put(0xE0 | (cp >> 12));
      put(0x80 | ((cp >> 6) & 0x3F));
      put(0x80 | (cp & 0x3F));
    } else {
      put(0xF0 | (cp >> 18));
      put(0x80 | ((cp >> 12) & 0x3F));
      put(0x80 | ((cp >> 6) & 0x3F));
      put(0x80 | (cp & 0x3F));
    }
  }
  return n;
}

std::u16string Utf8ToU16(std::string_view s) {
  // Measuring and writing run the same code over the same input, so the string has exactly the
  // size that the second call fills.
  std::u16string out(Utf8ToU16(s, nullptr), u'\0');
  Utf8ToU16(s, out.data());
  return out;
}

std::string U16ToUtf8(std::u16string_view s) {
  std::string out(U16ToUtf8(s, nullptr), '\0');
  U16ToUtf8(s, out.data());
  return out;
}

}  // namespace plat
