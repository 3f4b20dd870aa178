#pragma once
// The encryption certificate's texts from the page: the certificate in
// Base64 and the encrypted key envelope. The envelope is four fixed-width
// decimal fields of 16 characters (device type, encrypt type, session-key
// type, length) and two counted Base64 elements, each ending in ",":
//   [device][encrypt][session type][n1][session-key element: n1 chars][n2][private-key element: n2 chars]
// Each element decodes to SEQUENCE { INTEGER, OCTET STRING payload }. Nothing
// is decrypted here.
//
// The basic reader (software path) takes session-key type 306 (3DES) only;
// the extended reader (vendor path) also 0, no session key, and then does
// not decode the session-key element at all.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/DerEncoding.h"
#include "core/ResultCodes.h"
#include "platform/CryptTypes.h"

inline constexpr std::size_t kEnvelopeFieldWidth = 16;
inline constexpr int kSessionKeyType3DES = 306;

// The three results of an envelope parse.
struct EnvelopeParts {
  plat::ALG_ID algSessionKey = 0;    // CALG_3DES, or 0 (extended reader only)
  OwnedBytes encryptedSessionKey;  // empty when algSessionKey is 0
  OwnedBytes encryptedPrivateKey;
};

// Removes the commas from wstrCert in place and decodes it.
ZUVO_RESULT ParseEncryptCertPublicKeyCert(std::u16string& wstrCert, OwnedBytes& certDer);

ZUVO_RESULT ParseEncryptCertPrivateKeyData(std::u16string_view wstrEnvelope, EnvelopeParts& parts);
ZUVO_RESULT ParseEncryptCertPrivateKeyDataEx(std::u16string_view wstrEnvelope, EnvelopeParts& parts);

// The type fields and the DER of both element objects (the extended form
// leaves the session-key object empty unless the algorithm is CALG_3DES).
ZUVO_RESULT GetSessionKeyandPrivateKeyASN1Obj(std::u16string_view wstrEnvelope, plat::ALG_ID& algSessionKey,
                                              OwnedBytes& sessionKeyObj, OwnedBytes& privateKeyObj);
ZUVO_RESULT GetSessionKeyandPrivateKeyASN1ObjEx(std::u16string_view wstrEnvelope, plat::ALG_ID& algSessionKey,
                                                OwnedBytes& sessionKeyObj, OwnedBytes& privateKeyObj);

// One element's text, commas removed; the cursor moves past its length
// field and the element.
ZUVO_RESULT GetBase64KeyFromEncryptedData(std::u16string_view wstrEnvelope, std::size_t& nCursor,
                                          std::u16string& wstrElement);

// The content of the second of exactly two elements of the DER SEQUENCE.
ZUVO_RESULT GetSessionKeyorPrivateKeyFromASN1Obj(std::span<const plat::BYTE> object, OwnedBytes& payload);

// A 16-character field read as the C library reads a decimal number: blanks
// skipped, an optional sign, digits up to the first other character (none:
// 0), clamped to the 32-bit range.
int ReadDecimalField(std::u16string_view wstrField);
