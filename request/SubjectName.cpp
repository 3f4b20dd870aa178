#include "request/SubjectName.h"

#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ASN1Engine.h"
#include "core/DerEncoding.h"
#include "core/ProviderEncoding.h"
#include "core/TextConversion.h"
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "trace/Trace.h"

namespace {

struct AttributeName {
  const char16_t* pwszName;
  const char* pszObjectID;
};

constexpr AttributeName kAttributeNames[] = {
    {u"CN", "2.5.4.3"},
    {u"SERIALNUMBER", "2.5.4.5"},
    {u"C", "2.5.4.6"},
    {u"L", "2.5.4.7"},
    {u"S", "2.5.4.8"},
    {u"ST", "2.5.4.8"},
    {u"STREET", "2.5.4.9"},
    {u"O", "2.5.4.10"},
    {u"OU", "2.5.4.11"},
    {u"businessCategory", "2.5.4.15"},
    {u"PostalCode", "2.5.4.17"},
    {u"E", "1.2.840.113549.1.9.1"},
    {u"Email", "1.2.840.113549.1.9.1"},
    {u"jurisdictionOfIncorporationLocalityName", "1.3.6.1.4.1.311.60.2.1.1"},
    {u"jurisdictionOfIncorporationStateOrProvinceName", "1.3.6.1.4.1.311.60.2.1.2"},
    {u"jurisdictionOfIncorporationCountryName", "1.3.6.1.4.1.311.60.2.1.3"},
};

bool AsciiEqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

plat::DWORD StringTypeOf(const std::string& strObjectID) {
  if (strObjectID == "2.5.4.6" || strObjectID == "2.5.4.5" || strObjectID == "1.3.6.1.4.1.311.60.2.1.3") {
    return CERT_RDN_PRINTABLE_STRING;
  }
  if (strObjectID == "1.2.840.113549.1.9.1") return CERT_RDN_IA5_STRING;
  return CERT_RDN_UTF8_STRING;
}

// The element again, from its own tag octet and content.
ZUVO_RESULT Rewrap(const ASN1Node& node, OwnedBytes& out) {
  return ASN1Encode(node.byTag, node.Content(), node.dwContentLength, out.pb, out.cb);
}

// The first byte outside the value type's character set; cbValue if none.
plat::DWORD FirstInvalidChar(plat::DWORD dwValueType, plat::DWORD cbValue, const plat::BYTE* pbValue) {
  bool (*pfnValid)(char16_t) = dwValueType == CERT_RDN_PRINTABLE_STRING ? IsPrintableStringChar
                               : dwValueType == CERT_RDN_IA5_STRING     ? IsIA5StringChar
                                                                         : nullptr;
  if (pfnValid == nullptr || pbValue == nullptr) return cbValue;
  for (plat::DWORD i = 0; i < cbValue; ++i) {
    if (!pfnValid(pbValue[i])) return i;
  }
  return cbValue;
}

}  // namespace

bool IsPrintableStringChar(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) return true;
  return c != 0 && c < 0x80 && std::strchr(" '()+,-./:=?", static_cast<char>(c)) != nullptr;
}

bool IsIA5StringChar(char16_t c) { return c < 0x80; }

ZUVO_RESULT SplidWstr(std::u16string_view wstrText, char16_t wcSeparator,
                      std::vector<std::u16string_view>& vecPieces) {
  TRACE_FUNCTION("SplidWstr");
  std::size_t start = 0;
  for (std::size_t i = 0; i < wstrText.size(); ++i) {
    if (wstrText[i] == wcSeparator) {
      vecPieces.push_back(wstrText.substr(start, i - start));
      start = i + 1;
    }
    if (i + 1 == wstrText.size()) vecPieces.push_back(wstrText.substr(start));
  }
  return ZUVO_OK;
}

std::u16string ReplaceWchar(std::u16string_view wstrText, char16_t wcRemove) {
  TRACE_FUNCTION("ReplaceWchar");
  std::u16string out;
  out.reserve(wstrText.size());
  for (char16_t c : wstrText) {
    if (c != wcRemove) out.push_back(c);
  }
  return out;
}

std::string GetObjectID(std::u16string_view wstrName) {
  TRACE_FUNCTION("GetObjectID");
  for (const AttributeName& entry : kAttributeNames) {
    if (AsciiEqualNoCase(wstrName, entry.pwszName)) return entry.pszObjectID;
  }
  WTRACE_FAILED("Look up attribute name", NTE_BAD_DATA, "unknown attribute name");
  return std::string();
}

ZUVO_RESULT ParseSubject(const char16_t* lpwSubjectDN, std::vector<SubjectPair>& vecPairs) {
  TRACE_FUNCTION("ParseSubject");
  if (WTRACE_FAILS(lpwSubjectDN == nullptr, "Check parameter", E_INVALIDARG, "lpwSubjectDN == NULL")) {
    return E_INVALIDARG;
  }
  std::vector<std::u16string_view> vecPieces;
  SplidWstr(lpwSubjectDN, u',', vecPieces);
  for (std::u16string_view wstrPiece : vecPieces) {
    std::vector<std::u16string_view> vecParts;
    SplidWstr(wstrPiece, u'=', vecParts);
    if (WTRACE_FAILS(vecParts.size() != 2, "Split attribute", NTE_BAD_DATA, "vecParts.size() != 2")) {
      return NTE_BAD_DATA;
    }
    vecPairs.push_back({GetObjectID(ReplaceWchar(vecParts[0], u' ')), vecParts[1]});
  }
  return ZUVO_OK;
}

ZUVO_RESULT ComposeAnyString(plat::DWORD dwValueType, plat::DWORD cbValue, const plat::BYTE* pbValue,
                             std::unique_ptr<plat::BYTE[]>& pbString, plat::DWORD& cbString) {
  TRACE_FUNCTION("ComposeAnyString");
  if (FirstInvalidChar(dwValueType, cbValue, pbValue) != cbValue) {
    const ZUVO_RESULT hr =
        dwValueType == CERT_RDN_PRINTABLE_STRING ? CRYPT_E_INVALID_PRINTABLE_STRING : CRYPT_E_INVALID_IA5_STRING;
    return WTRACE_FAILURE("Check characters", hr, "character outside the string type");
  }
  plat::CERT_NAME_VALUE value{dwValueType, {cbValue, const_cast<plat::BYTE*>(pbValue)}};
  if (ZUVO_RESULT hr = EncodeObject(&value, X509_ANY_STRING, pbString, cbString);
      WTRACE_FAILS(hr != ZUVO_OK, "EncodeObject(X509_ANY_STRING)", hr, "FAILED(hResult)")) {
    return hr;
  }
  return ZUVO_OK;
}

ZUVO_RESULT ComposeSpecialAttribute(const char* pszObjectID, const plat::BYTE* pbValue, plat::DWORD cbValue,
                                    std::unique_ptr<plat::BYTE[]>& pbAttribute, plat::DWORD& cbAttribute) {
  TRACE_FUNCTION("ComposeSpecialAttribute");
  plat::CRYPT_ATTR_BLOB blob{cbValue, const_cast<plat::BYTE*>(pbValue)};
  plat::CRYPT_ATTRIBUTE attribute{const_cast<char*>(pszObjectID), pbValue != nullptr ? 1u : 0u,
                                  pbValue != nullptr ? &blob : nullptr};
  OwnedBytes encoded;
  if (ZUVO_RESULT hr = EncodeObject(&attribute, PKCS_ATTRIBUTE, encoded.pb, encoded.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "EncodeObject(PKCS_ATTRIBUTE)", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (pbValue == nullptr) {
    // SEQUENCE { OID, SET {} }: the empty SET becomes NULL.
    if (WTRACE_FAILS(encoded.cb < 2 || encoded.pb[encoded.cb - 2] != 0x31 || encoded.pb[encoded.cb - 1] != 0x00,
                     "Check empty attribute", E_FAIL, "no empty SET at the end")) {
      return E_FAIL;
    }
    encoded.pb[encoded.cb - 2] = 0x05;
    pbAttribute = std::move(encoded.pb);
    cbAttribute = encoded.cb;
    return ZUVO_OK;
  }
  std::unique_ptr<ASN1Node> root;
  ZUVO_RESULT hrDecode = DecodeASN1Memory(root, encoded.pb.get(), encoded.cb);
  if (hrDecode != ZUVO_OK || root->children.size() < 2 || root->children[1]->children.empty()) {
    ZUVO_RESULT hr = hrDecode == E_OUTOFMEMORY ? E_OUTOFMEMORY : ZUVO_E_ASN1_DECODE;
    return WTRACE_FAILURE("DecodeASN1Memory", hr, "0 != hResult");
  }
  // The value element goes from the encoding straight into the SEQUENCE,
  // behind the header ASN1Encode would give it: a large value is copied once.
  const ASN1Node& valueNode = *root->children[1]->children[0];
  OwnedBytes oid;
  ASN1Header valueHeader;
  if (ZUVO_RESULT hr = Rewrap(*root->children[0], oid);
      WTRACE_FAILS(hr != ZUVO_OK, "ASN1Encode(OID)", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (ZUVO_RESULT hr = ASN1EncodeHeader(valueNode.byTag, valueNode.dwContentLength, valueHeader);
      WTRACE_FAILS(hr != ZUVO_OK, "ASN1Encode(value)", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (ZUVO_RESULT hr =
          ASN1EncodePieces(0x30, {oid.view(), valueHeader.view(), {valueNode.Content(), valueNode.dwContentLength}},
                           pbAttribute, cbAttribute);
      WTRACE_FAILS(hr != ZUVO_OK, "ASN1Encode(SEQUENCE)", hr, "FAILED(hResult)")) {
    return hr;
  }
  return ZUVO_OK;
}

ZUVO_RESULT ComposeSubjectChild(const SubjectPair& pair, std::unique_ptr<plat::BYTE[]>& pbRDN, plat::DWORD& cbRDN) {
  TRACE_FUNCTION("ComposeSubjectChild");
  const std::string& strObjectID = pair.strObjectID;
  const std::u16string_view wstrValue = pair.wstrValue;
  const plat::DWORD dwType = StringTypeOf(strObjectID);
  // UTF8String takes the UTF-16 value as it is; the others its UTF-8 form.
  // An empty value is an empty text, not the rest of the subject (a size of
  // 0 tells the encoder to read up to a NUL).
  const auto* pbValue = reinterpret_cast<const plat::BYTE*>(wstrValue.empty() ? u"" : wstrValue.data());
  auto cbValue = static_cast<plat::DWORD>(wstrValue.size() * sizeof(char16_t));
  std::unique_ptr<char[]> pszUTF8;
  if (dwType != CERT_RDN_UTF8_STRING) {
    if (ZUVO_RESULT hr = UTF16ToUTF8(std::u16string(wstrValue).c_str(), pszUTF8, cbValue);
        WTRACE_FAILS(hr != ZUVO_OK, "UTF16ToUTF8", hr, "FAILED(hResult)")) {
      return hr;
    }
    pbValue = reinterpret_cast<const plat::BYTE*>(pszUTF8.get());
  }
  OwnedBytes element;
  if (ZUVO_RESULT hr = ComposeAnyString(dwType, cbValue, pbValue, element.pb, element.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "ComposeAnyString", hr, "FAILED(hResult)")) {
    return hr;
  }
  OwnedBytes attribute;
  if (ZUVO_RESULT hr =
          ComposeSpecialAttribute(strObjectID.c_str(), element.pb.get(), element.cb, attribute.pb, attribute.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "ComposeSpecialAttribute", hr, "FAILED(hResult)")) {
    return hr;
  }
  element = {};
  pszUTF8.reset();
  if (ZUVO_RESULT hr = ASN1Encode(0x31, attribute.pb.get(), attribute.cb, pbRDN, cbRDN);
      WTRACE_FAILS(hr != ZUVO_OK, "ASN1Encode(SET)", hr, "FAILED(hResult)")) {
    return hr;
  }
  return ZUVO_OK;
}

ZUVO_RESULT ComposeSubject(const char16_t* lpwSubjectDN, std::unique_ptr<plat::BYTE[]>& pbName, plat::DWORD& cbName) {
  TRACE_FUNCTION("ComposeSubject");
  std::vector<SubjectPair> vecPairs;
  if (ZUVO_RESULT hr = ParseSubject(lpwSubjectDN, vecPairs);
      WTRACE_FAILS(hr != ZUVO_OK, "ParseSubject", hr, "FAILED(hResult)")) {
    return hr;
  }
  // The text lists the most specific attribute first, the Name last.
  std::vector<OwnedBytes> vecRDNs(vecPairs.size());
  std::vector<std::span<const plat::BYTE>> vecViews(vecPairs.size());
  for (std::size_t i = 0; i < vecPairs.size(); ++i) {
    OwnedBytes& rdn = vecRDNs[i];
    if (ZUVO_RESULT hr = ComposeSubjectChild(vecPairs[vecPairs.size() - 1 - i], rdn.pb, rdn.cb);
        WTRACE_FAILS(hr != ZUVO_OK, "ComposeSubjectChild", hr, "FAILED(hResult)")) {
      return hr;
    }
    vecViews[i] = rdn.view();
  }
  if (ZUVO_RESULT hr = ASN1EncodePieces(0x30, vecViews, pbName, cbName);
      WTRACE_FAILS(hr != ZUVO_OK, "ASN1Encode(SEQUENCE)", hr, "FAILED(hResult)")) {
    return hr;
  }
  return ZUVO_OK;
}
