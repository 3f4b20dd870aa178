// Distinguished names as text, in the platform's format: RDNs joined by
// ", " (or "; ", CR LF), attributes of one RDN by " + " (or " "), values
// quoted when they hold a special character or start or end with a blank,
// unless quoting is switched off. Names are decoded with OpenSSL.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/CertStoreConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/Text.h"
#include "platform/store/linux/Store.h"

namespace plat {
namespace store_impl {
namespace {

// The low 16 bits of dwStrType choose the string form; the CERT_NAME_STR flags lie above them.
constexpr DWORD kStrTypeMask = 0x0000FFFF;

struct X500Key {
  const char* oid;
  const char16_t* key;
};

// The platform's X.500 keys; any other attribute is written as "OID." and
// its dotted number.
constexpr X500Key kX500Keys[] = {
    {szOID_COMMON_NAME, u"CN"},
    {szOID_LOCALITY_NAME, u"L"},
    {szOID_ORGANIZATION_NAME, u"O"},
    {szOID_ORGANIZATIONAL_UNIT_NAME, u"OU"},
    {szOID_RSA_emailAddr, u"E"},
    {szOID_COUNTRY_NAME, u"C"},
    {szOID_STATE_OR_PROVINCE_NAME, u"S"},
    {szOID_STREET_ADDRESS, u"STREET"},
    {szOID_TITLE, u"T"},
    {szOID_GIVEN_NAME, u"G"},
    {szOID_INITIALS, u"I"},
    {szOID_SUR_NAME, u"SN"},
    {szOID_DOMAIN_COMPONENT, u"DC"},
    {szOID_DEVICE_SERIAL_NUMBER, u"SERIALNUMBER"},
    {"2.5.4.13", u"Description"},
    {"2.5.4.17", u"PostalCode"},
    {"2.5.4.18", u"POBox"},
    {"2.5.4.20", u"Phone"},
    {"2.5.4.24", u"X21Address"},
    {"2.5.4.46", u"dnQualifier"},
};

// The attributes CERT_NAME_SIMPLE_DISPLAY_TYPE looks for, in this order.
constexpr const char* kDisplayAttributes[] = {szOID_COMMON_NAME, szOID_ORGANIZATIONAL_UNIT_NAME,
                                              szOID_ORGANIZATION_NAME, szOID_RSA_emailAddr};

// Widens byte by byte, which is enough for the digits and dots of an object identifier.
std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

bool IsWellFormedUtf8(const unsigned char* p, int n) {
  for (int i = 0; i < n;) {
    unsigned char c = p[i];
    // The lead byte gives the number of continuation bytes; -1 marks a byte that cannot start a
    // character. For C3 A9, C3 >> 5 is 6, so one more byte is expected, and A9 has the required
    // top bits 10.
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    // A sequence cut off by the end fails before any byte past it is read: a lone E9 asks for two
    // more bytes and is refused, so ValueText takes it as an 8-bit character.
    if (extra < 0 || i + extra >= n) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

std::u16string HexOf(const unsigned char* p, int n) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string out;
  for (int i = 0; i < n; ++i) {
    out.push_back(kDigits[p[i] >> 4]);
    out.push_back(kDigits[p[i] & 0xF]);
  }
  return out;
}

// The text of an attribute value. Teletex strings are read as UTF-8 where
// they are well-formed UTF-8 and as 8-bit characters otherwise; values that
// are not character strings are written in hexadecimal.
std::u16string ValueText(const ASN1_STRING* value) {
  // These bytes belong to value and need not end in NUL, so the length goes with them everywhere.
  const unsigned char* data = ASN1_STRING_get0_data(value);
  int length = ASN1_STRING_length(value);
  switch (ASN1_STRING_type(value)) {
    case V_ASN1_T61STRING:
      if (IsWellFormedUtf8(data, length))
        return Utf8ToU16(std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)));
      [[fallthrough]];
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_UTF8STRING:
    case V_ASN1_BMPSTRING:
    case V_ASN1_UNIVERSALSTRING:
    case V_ASN1_NUMERICSTRING:
    case V_ASN1_VISIBLESTRING: {
      unsigned char* utf8 = nullptr;
      int n = ASN1_STRING_to_UTF8(&utf8, value);
      // A string that OpenSSL cannot convert, such as one with a malformed encoding, is shown as
      // hexadecimal rather than dropped.
      if (n < 0) return HexOf(data, length);
      // OpenSSL allocated the UTF-8 buffer; the owner frees it after the returned text has been
      // built from it.
      OpenSslBytes owner(utf8);
      return Utf8ToU16(std::string_view(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(n)));
    }
    default:
      return HexOf(data, length);
  }
}

bool NeedsQuotes(const std::u16string& v) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  // The empty test comes first because front and back need at least one character. An empty value
  // is written as a pair of quotes.
  if (v.empty() || blank(v.front()) || blank(v.back())) return true;
  // Blanks inside a value do not matter, so "My Root" stays bare while "Acme, Inc" is quoted for
  // its comma.
  return v.find_first_of(u",+=\"\n<>#;") != std::u16string::npos;
}

std::u16string Quoted(const std::u16string& v) {
  std::u16string out = u"\"";
  for (char16_t c : v) {
    out.push_back(c);
    // A quote inside the value is doubled: a"b becomes "a""b".
    if (c == u'"') out.push_back(u'"');
  }
  out.push_back(u'"');
  return out;
}

// Gives the part before "=". CERT_OID_NAME_STR takes the bare number; other forms take the key, or
// for an unlisted attribute text such as "OID.1.2.3". FormatName does not call it for the simple
// form, which has no labels.
std::u16string Label(const std::string& oid, DWORD strType) {
  if (strType == CERT_OID_NAME_STR) return Ascii(oid);
  for (const auto& k : kX500Keys) {
    if (oid == k.oid) return k.key;
  }
  return u"OID." + Ascii(oid);
}

// Returns an owned name, or null for a missing blob, one that does not decode, or one with bytes
// left over.
X509NamePtr DecodeName(const CERT_NAME_BLOB* pName) {
  if (pName == nullptr || pName->pbData == nullptr) return nullptr;
  const unsigned char* p = pName->pbData;
  X509NamePtr name(d2i_X509_NAME(nullptr, &p, static_cast<long>(pName->cbData)));
  // d2i_X509_NAME moves p past what it read, so p must have reached the exact end of the blob.
  return name && p == pName->pbData + pName->cbData ? std::move(name) : nullptr;
}

std::u16string FormatName(const X509_NAME* name, DWORD dwStrType) {
  const DWORD strType = dwStrType & kStrTypeMask;
  // With both flags set, the semicolon wins over the line break.
  const char16_t* rdnSeparator = (dwStrType & CERT_NAME_STR_SEMICOLON_FLAG) ? u"; "
                                 : (dwStrType & CERT_NAME_STR_CRLF_FLAG)    ? u"\r\n"
                                                                            : u", ";
  const char16_t* attrSeparator = (dwStrType & CERT_NAME_STR_NO_PLUS_FLAG) ? u" " : u" + ";
  const bool quote = (dwStrType & CERT_NAME_STR_NO_QUOTING_FLAG) == 0;

  // Attributes grouped by RDN, in encoded order.
  std::vector<std::vector<const X509_NAME_ENTRY*>> rdns;
  int lastSet = -1;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    // OpenSSL lists the entries flat, with a set number that is the same for attributes of one
    // RDN. Set numbers 0, 1, 1, 2 give three groups, the middle one holding two attributes.
    if (rdns.empty() || X509_NAME_ENTRY_set(entry) != lastSet) rdns.emplace_back();
    lastSet = X509_NAME_ENTRY_set(entry);
    rdns.back().push_back(entry);
  }
  // Reversing after grouping turns the RDNs around but leaves the attributes inside each in
  // encoded order: C=US, O=A + OU=B becomes O=A + OU=B, C=US.
  if (dwStrType & CERT_NAME_STR_REVERSE_FLAG) std::reverse(rdns.begin(), rdns.end());

  std::u16string text;
  for (std::size_t r = 0; r < rdns.size(); ++r) {
    if (r > 0) text += rdnSeparator;
    for (std::size_t a = 0; a < rdns[r].size(); ++a) {
      if (a > 0) text += attrSeparator;
      const X509_NAME_ENTRY* entry = rdns[r][a];
      if (strType != CERT_SIMPLE_NAME_STR) text += Label(OidText(X509_NAME_ENTRY_get_object(entry)), strType) + u"=";
      std::u16string value = ValueText(X509_NAME_ENTRY_get_data(entry));
      // Only the value is quoted, never its label or the separators.
      text += quote && NeedsQuotes(value) ? Quoted(value) : value;
    }
  }
  return text;
}

// Copies text with the platform's rule: the size (NUL included) without a
// buffer, else as much as fits, always terminated.
DWORD CopyText(const std::u16string& text, char16_t* psz, DWORD csz) {
  auto needed = static_cast<DWORD>(text.size() + 1);
  if (psz == nullptr || csz == 0) return needed;
  // One place is kept for the NUL. With "abcd" and csz 3, two characters are copied and 3 is
  // returned; without a buffer the answer is 5.
  DWORD n = std::min<DWORD>(csz - 1, needed - 1);
  std::copy_n(text.data(), n, psz);
  psz[n] = 0;
  return n + 1;
}

// Returns the first match in encoded order, still owned by name, or null when the attribute does
// not occur.
const X509_NAME_ENTRY* FindAttribute(const X509_NAME* name, const char* oid) {
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    if (OidText(X509_NAME_ENTRY_get_object(entry)) == oid) return entry;
  }
  return nullptr;
}

// The first e-mail address of the subject's (or issuer's) alternative names.
bool AltNameEmail(const X509* cert, bool issuer, std::u16string* email) {
  GeneralNamesPtr names(static_cast<GENERAL_NAMES*>(
      X509_get_ext_d2i(cert, issuer ? NID_issuer_alt_name : NID_subject_alt_name, nullptr, nullptr)));
  // names is null when the extension is absent or cannot be decoded, and the loop then does not
  // run.
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names.get()); ++i) {
    const GENERAL_NAME* gn = sk_GENERAL_NAME_value(names.get(), i);
    if (gn->type == GEN_EMAIL) {
      *email = ValueText(gn->d.rfc822Name);
      return true;
    }
  }
  return false;
}

// Tries the display attributes, then an alternative-name e-mail address, then the first attribute
// of whatever type; a name with none of these gives empty text. The result is never quoted.
std::u16string SimpleDisplayName(const X509* cert, bool issuer) {
  const X509_NAME* name = issuer ? X509_get_issuer_name(cert) : X509_get_subject_name(cert);
  // The order of the list decides, not the order in the name: a common name is taken even when an
  // organization stands before it.
  for (const char* oid : kDisplayAttributes) {
    if (const X509_NAME_ENTRY* entry = FindAttribute(name, oid)) return ValueText(X509_NAME_ENTRY_get_data(entry));
  }
  std::u16string email;
  if (AltNameEmail(cert, issuer, &email)) return email;
  if (X509_NAME_entry_count(name) > 0) return ValueText(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, 0)));
  return {};
}

}  // namespace
}  // namespace store_impl

using namespace store_impl;

DWORD CertNameToStrW(DWORD /*dwCertEncodingType*/, const CERT_NAME_BLOB* pName, DWORD dwStrType, char16_t* psz,
                     DWORD csz) {
  const DWORD strType = dwStrType & kStrTypeMask;
  // The simple, OID and X.500 forms are consecutive numbers, so a range check covers all three.
  if (strType < CERT_SIMPLE_NAME_STR || strType > CERT_X500_NAME_STR) {
    SetLastError(static_cast<DWORD>(E_INVALIDARG));
    // Failure still answers by the copy rule with empty text: the return value is 1 and a given
    // buffer receives just a NUL, so the last error tells the caller what went wrong.
    return CopyText({}, psz, csz);
  }
  X509NamePtr name = DecodeName(pName);
  if (!name) {
    SetLastError(static_cast<DWORD>(CRYPT_E_ASN1_BADTAG));
    return CopyText({}, psz, csz);
  }
  return CopyText(FormatName(name.get(), dwStrType), psz, csz);
}

DWORD CertGetNameStringW(const CERT_CONTEXT* pCertContext, DWORD dwType, DWORD dwFlags, const void* /*pvTypePara*/,
                         char16_t* pszNameString, DWORD cchNameString) {
  if (pCertContext == nullptr || dwType != CERT_NAME_SIMPLE_DISPLAY_TYPE) {
    SetLastError(static_cast<DWORD>(E_INVALIDARG));
    return CopyText({}, pszNameString, cchNameString);
  }
  const X509* cert = StateOf(pCertContext)->certificate->Certificate();
  if (cert == nullptr) {
    SetLastError(static_cast<DWORD>(CRYPT_E_ASN1_BADTAG));
    return CopyText({}, pszNameString, cchNameString);
  }
  return CopyText(SimpleDisplayName(cert, (dwFlags & CERT_NAME_ISSUER_FLAG) != 0), pszNameString, cchNameString);
}

}  // namespace plat
