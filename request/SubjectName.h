#pragma once
// Subject names: the page's text "CN=Alice,OU=Dept,O=Bank,C=CN" becomes the
// DER Name of a request. Pieces are split at every comma and every equals
// sign, without quoting or escaping; the first pair of the text becomes the
// last relative distinguished name.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ResultCodes.h"
#include "platform/Types.h"

// One attribute of the text; its value stays in the text, so a large value
// is not copied (the pair lives no longer than the text).
struct SubjectPair {
  std::string strObjectID;  // dotted; empty when the attribute name is unknown
  std::u16string_view wstrValue;
};

ZUVO_RESULT ComposeSubject(const char16_t* lpwSubjectDN, std::unique_ptr<plat::BYTE[]>& pbName, plat::DWORD& cbName);

// NTE_BAD_DATA when a piece does not split into exactly a name and a value.
ZUVO_RESULT ParseSubject(const char16_t* lpwSubjectDN, std::vector<SubjectPair>& vecPairs);

// Appends the pieces of wstrText between separators, as views into it; a
// separator at the very end gives a final empty piece, an empty text none.
// Always 0.
ZUVO_RESULT SplidWstr(std::u16string_view wstrText, char16_t wcSeparator,
                      std::vector<std::u16string_view>& vecPieces);

// The text without any occurrence of wcRemove.
std::u16string ReplaceWchar(std::u16string_view wstrText, char16_t wcRemove);

// The object identifier of an attribute name (ASCII letter case ignored);
// empty for an unknown name.
std::string GetObjectID(std::u16string_view wstrName);

// SET { SEQUENCE { OID, value } }, the value's string type chosen by the OID.
ZUVO_RESULT ComposeSubjectChild(const SubjectPair& pair, std::unique_ptr<plat::BYTE[]>& pbRDN, plat::DWORD& cbRDN);

// One string element through the platform encoder (X509_ANY_STRING):
// CERT_RDN_OCTET_STRING, _PRINTABLE_STRING and _IA5_STRING take the bytes,
// CERT_RDN_UTF8_STRING takes UTF-16 text (cbValue = twice its units).
// Characters outside the PrintableString or IA5String set are refused with
// CRYPT_E_INVALID_PRINTABLE_STRING or CRYPT_E_INVALID_IA5_STRING, as the
// platform's encoder does (checked here too: not every encoder checks).
ZUVO_RESULT ComposeAnyString(plat::DWORD dwValueType, plat::DWORD cbValue, const plat::BYTE* pbValue,
                             std::unique_ptr<plat::BYTE[]>& pbString, plat::DWORD& cbString);

// The character sets of PrintableString and IA5String.
bool IsPrintableStringChar(char16_t c);
bool IsIA5StringChar(char16_t c);

// SEQUENCE { OID, value } with the value element as given, or SEQUENCE { OID,
// NULL } when pbValue is null. The value's tag must be one ASN1Encode
// accepts and its content must not be empty.
ZUVO_RESULT ComposeSpecialAttribute(const char* pszObjectID, const plat::BYTE* pbValue, plat::DWORD cbValue,
                                    std::unique_ptr<plat::BYTE[]>& pbAttribute, plat::DWORD& cbAttribute);
