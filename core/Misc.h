#pragma once
// Small helpers shared by the key-pair code, the certificate-store code and
// the encryption-certificate import: list splitting, hexadecimal text of
// platform integers (least significant byte first), files, GUID strings and
// the temporary directory.
#include <memory>
#include <string>
#include <vector>

#include "core/ResultCodes.h"
#include "platform/Types.h"

// The separator between listed records and names.
inline constexpr char16_t kListSeparator[] = u"||";

// Appends the pieces of pwszText between "||" separators to vecStrings, in
// order; stops at the first empty piece. A null text appends nothing.
void SplitStrings(const char16_t* pwszText, std::vector<std::u16string>& vecStrings);

// Lower-case hexadecimal text, two digits per byte, last byte first.
ZUVO_RESULT ConvertBinaryDataToString(plat::DWORD cbData, std::unique_ptr<char16_t[]>& pwszText,
                                      const plat::BYTE* pbData);

// The reverse: the text's last digit pair becomes byte 0; an odd last digit
// is ignored. The buffer holds cbData bytes followed by four zero bytes.
// E_INVALIDARG for a null text or any character that is not a hex digit.
ZUVO_RESULT ConvertStringToBinaryData(plat::DWORD& cbData, const char16_t* pwszText,
                                      std::unique_ptr<plat::BYTE[]>& pbData);

// Replaces the file at pwszPath with the bytes.
ZUVO_RESULT WriteDatatoFile(const char16_t* pwszPath, const plat::BYTE* pbData, plat::DWORD cbData);

// Writes the bytes to <temporary directory><GUID string>.ZUVO and stores the
// path in wstrPath; on any failure wstrPath is left as it was.
void DumpDatatoTempFile(std::u16string& wstrPath, const plat::BYTE* pbData, plat::DWORD cbData);

// A new GUID in its 38-character registry form.
ZUVO_RESULT CreateGUIDStr(std::u16string& wstrGUID);

// The temporary directory, ending in the platform's path separator.
ZUVO_RESULT GetTempDirPath(std::u16string& wstrPath);
