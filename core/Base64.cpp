#include "core/Base64.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>

#include "trace/Trace.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotBase64 = 0xFF;
constexpr plat::DWORD kGroupsPerLine = 19;  // 76 characters
constexpr std::uint32_t kInvalid = 0x80000000;

// Two characters per 12 bits, for the encoder's inner loop.
struct PairTable {
  char pairs[4096][2];
};
constexpr PairTable MakePairTable() {
  PairTable t{};
  for (int v = 0; v < 4096; ++v) {
    t.pairs[v][0] = kAlphabet[v >> 6];
    t.pairs[v][1] = kAlphabet[v & 0x3F];
  }
  return t;
}
constexpr PairTable kPairs = MakePairTable();

constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kNotBase64;
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}
constexpr std::array<std::uint8_t, 256> kDecode = MakeDecodeTable();

// The sextet of a character already moved to its place in a group of four,
// or kInvalid for characters outside the alphabet.
constexpr std::array<std::uint32_t, 256> MakeShiftedTable(int shift) {
  std::array<std::uint32_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = kDecode[c] == kNotBase64 ? kInvalid : std::uint32_t{kDecode[c]} << shift;
  return t;
}
constexpr std::array<std::uint32_t, 256> kDecode0 = MakeShiftedTable(18);
constexpr std::array<std::uint32_t, 256> kDecode1 = MakeShiftedTable(12);
constexpr std::array<std::uint32_t, 256> kDecode2 = MakeShiftedTable(6);
constexpr std::array<std::uint32_t, 256> kDecode3 = MakeShiftedTable(0);

inline std::uint8_t Sextet(char c) { return kDecode[static_cast<unsigned char>(c)]; }
inline unsigned char U(char c) { return static_cast<unsigned char>(c); }

inline void PutThree(plat::BYTE* out, std::uint32_t v) {
  out[0] = static_cast<plat::BYTE>(v >> 16);
  out[1] = static_cast<plat::BYTE>(v >> 8);
  out[2] = static_cast<plat::BYTE>(v);
}

}  // namespace

ZUVO_RESULT Base64EncodeEx(plat::DWORD cbData, const plat::BYTE* pbData, std::unique_ptr<char[]>& pszBase64,
                           plat::DWORD& dwBase64Len) {
  TRACE_FUNCTION("Base64EncodeEx");
  if (WTRACE_FAILS(pbData == nullptr && cbData != 0, "Check parameter", E_INVALIDARG, "pbData == NULL")) {
    return E_INVALIDARG;
  }
  const std::uint64_t qwChars = (static_cast<std::uint64_t>(cbData) + 2) / 3 * 4;
  const std::uint64_t qwLines = (qwChars + 4 * kGroupsPerLine - 1) / (4 * kGroupsPerLine);
  const std::uint64_t qwSize = qwChars + 2 * qwLines + 1;
  std::unique_ptr<char[]> pszOut(qwSize > UINT32_MAX ? nullptr : new (std::nothrow) char[qwSize]);
  if (WTRACE_FAILS(!pszOut, "New Memory", E_OUTOFMEMORY, "!pszBase64")) return E_OUTOFMEMORY;
  char* p = pszOut.get();
  const plat::BYTE* in = pbData;
  plat::DWORD dwGroups = cbData / 3;
  plat::DWORD dwOnLine = 0;  // groups on the current line
  while (dwGroups != 0) {
    if (dwOnLine == kGroupsPerLine) {
      *p++ = '\r';
      *p++ = '\n';
      dwOnLine = 0;
    }
    plat::DWORD n = std::min(dwGroups, kGroupsPerLine - dwOnLine);
    for (plat::DWORD g = 0; g < n; ++g, in += 3, p += 4) {
      const std::uint32_t v = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
      std::memcpy(p, kPairs.pairs[v >> 12], 2);
      std::memcpy(p + 2, kPairs.pairs[v & 0xFFF], 2);
    }
    dwGroups -= n;
    dwOnLine += n;
  }
  if (const plat::DWORD dwRest = cbData % 3; dwRest != 0) {
    if (dwOnLine == kGroupsPerLine) {
      *p++ = '\r';
      *p++ = '\n';
    }
    std::uint32_t v = std::uint32_t{in[0]} << 16;
    if (dwRest == 2) v |= std::uint32_t{in[1]} << 8;
    p[0] = kAlphabet[v >> 18];
    p[1] = kAlphabet[(v >> 12) & 0x3F];
    p[2] = dwRest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
    p[3] = '=';
    p += 4;
  }
  dwBase64Len = static_cast<plat::DWORD>(p - pszOut.get());
  // The rest of the buffer (the terminator included) is cleared.
  std::memset(p, 0, static_cast<std::size_t>(qwSize - dwBase64Len));
  pszBase64 = std::move(pszOut);
  return ZUVO_OK;
}

ZUVO_RESULT Base64DecodeEx(int nBase64Len, const char* pszBase64, std::unique_ptr<plat::BYTE[]>& pbData,
                           plat::DWORD& cbData) {
  TRACE_FUNCTION("Base64DecodeEx");
  if (WTRACE_FAILS(nBase64Len <= 0, "Check parameter", E_FAIL, "nBase64Len <= 0")) return E_FAIL;
  if (WTRACE_FAILS(pszBase64 == nullptr, "Check parameter", E_INVALIDARG, "pszBase64 == NULL")) return E_INVALIDARG;
  const auto n = static_cast<std::size_t>(nBase64Len);
  std::unique_ptr<plat::BYTE[]> pbOut(new (std::nothrow) plat::BYTE[n]);
  if (WTRACE_FAILS(!pbOut, "New Memory", E_OUTOFMEMORY, "!pbData")) return E_OUTOFMEMORY;
  plat::BYTE* out = pbOut.get();
  std::size_t i = 0;
  for (;;) {
    // Common case first: runs of alphabet characters (a NUL is not one).
    while (n - i >= 8) {
      const char* q = pszBase64 + i;
      const std::uint32_t v = kDecode0[U(q[0])] | kDecode1[U(q[1])] | kDecode2[U(q[2])] | kDecode3[U(q[3])];
      const std::uint32_t w = kDecode0[U(q[4])] | kDecode1[U(q[5])] | kDecode2[U(q[6])] | kDecode3[U(q[7])];
      if (((v | w) & kInvalid) != 0) break;
      PutThree(out, v);
      PutThree(out + 3, w);
      out += 6;
      i += 8;
    }
    if (n - i >= 4) {
      const std::uint32_t v = kDecode0[U(pszBase64[i])] | kDecode1[U(pszBase64[i + 1])] |
                              kDecode2[U(pszBase64[i + 2])] | kDecode3[U(pszBase64[i + 3])];
      if ((v & kInvalid) == 0) {
        PutThree(out, v);
        out += 3;
        i += 4;
        continue;
      }
    }
    if (i >= n || pszBase64[i] == 0) break;
    // A group with other characters among its four: they are skipped.
    std::uint32_t v = 0;
    int nGot = 0;
    while (nGot < 4 && i < n) {
      const std::uint8_t s = Sextet(pszBase64[i++]);
      if (s == kNotBase64) continue;
      v = v << 6 | s;
      ++nGot;
    }
    if (nGot == 4) {
      PutThree(out, v);
      out += 3;
      continue;
    }
    // The text ended inside a group: three characters give two bytes, two one.
    if (nGot == 3) {
      v <<= 6;
      out[0] = static_cast<plat::BYTE>(v >> 16);
      out[1] = static_cast<plat::BYTE>(v >> 8);
      out += 2;
    } else if (nGot == 2) {
      out[0] = static_cast<plat::BYTE>(v >> 4);
      out += 1;
    }
    break;
  }
  cbData = static_cast<plat::DWORD>(out - pbOut.get());
  std::memset(out, 0, n - cbData);  // the rest of the buffer is cleared
  pbData = std::move(pbOut);
  return ZUVO_OK;
}

ZUVO_RESULT TransformBase64EncodedDatatoHoldCRLFPer64Chars(const char* pszBase64, plat::DWORD dwBase64Len,
                                                           std::unique_ptr<char[]>& pszOutput, plat::DWORD& dwOutputLen) {
  TRACE_FUNCTION("TransformBase64EncodedDatatoHoldCRLFPer64Chars");
  if (WTRACE_FAILS(pszBase64 == nullptr && dwBase64Len != 0, "Check parameter", E_INVALIDARG, "pszBase64 == NULL")) {
    return E_INVALIDARG;
  }
  std::uint64_t qwSize = static_cast<std::uint64_t>(dwBase64Len) + 2 * (dwBase64Len / 64) + 1;
  std::unique_ptr<char[]> pszOut(qwSize > UINT32_MAX ? nullptr : new (std::nothrow) char[qwSize]());
  if (WTRACE_FAILS(!pszOut, "New Memory", E_OUTOFMEMORY, "new memory failed.")) return E_OUTOFMEMORY;
  char* p = pszOut.get();
  plat::DWORD dwOnLine = 0;
  for (plat::DWORD i = 0; i < dwBase64Len; ++i) {
    char c = pszBase64[i];
    if (c == '\r' || c == '\n') continue;
    if (dwOnLine == 64) {
      *p++ = '\r';
      *p++ = '\n';
      dwOnLine = 0;
    }
    *p++ = c;
    ++dwOnLine;
  }
  dwOutputLen = static_cast<plat::DWORD>(p - pszOut.get());
  pszOutput = std::move(pszOut);
  return ZUVO_OK;
}
