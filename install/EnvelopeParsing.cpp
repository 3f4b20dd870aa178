#include "install/EnvelopeParsing.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "core/ASN1Engine.h"
#include "install/CertificateDer.h"
#include "install/SigningCertInstallation.h"
#include "platform/CryptConstants.h"
#include "trace/Trace.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The two readers differ only in the session-key types they take and in
// whether a session key of type 0 is decoded.
ZUVO_RESULT ReadEnvelope(const TraceHelper& traceScope_, std::u16string_view wstrEnvelope, bool bExtended,
                         plat::ALG_ID& algSessionKey, OwnedBytes& sessionKeyObj, OwnedBytes& privateKeyObj) {
  if (WTRACE_FAILS(wstrEnvelope.size() < 3 * kEnvelopeFieldWidth, "Check encrypted data size.",
                   ZUVO_E_IMPORT_ENCRYPT_CERT, "0 == nRemainLen || nRemainLen < 16")) {
    return ZUVO_E_IMPORT_ENCRYPT_CERT;
  }
  const int nDeviceType = ReadDecimalField(wstrEnvelope.substr(0, kEnvelopeFieldWidth));
  TraceValueInts("device type", {nDeviceType});
  if (WTRACE_FAILS(nDeviceType != 0 && nDeviceType != 1 && nDeviceType != 2,
                   "Invalid device type of generating encrypt cert key.", ZUVO_E_INVALID_KEY_DEVICE_TYPE, "TRUE")) {
    return ZUVO_E_INVALID_KEY_DEVICE_TYPE;
  }
  const int nEncryptType = ReadDecimalField(wstrEnvelope.substr(kEnvelopeFieldWidth, kEnvelopeFieldWidth));
  TraceValueInts("encrypt type", {nEncryptType});
  if (WTRACE_FAILS(nEncryptType != 1 && nEncryptType != 2, "Invalid encrypt type used for encrypting private key.",
                   ZUVO_E_INVALID_KEY_ENCRYPT_TYPE, "TRUE")) {
    return ZUVO_E_INVALID_KEY_ENCRYPT_TYPE;
  }
  const int nSessionKeyType = ReadDecimalField(wstrEnvelope.substr(2 * kEnvelopeFieldWidth, kEnvelopeFieldWidth));
  TraceValueInts("session key type", {nSessionKeyType});
  if (nSessionKeyType == kSessionKeyType3DES) {
    algSessionKey = CALG_3DES;
  } else if (bExtended && nSessionKeyType == 0) {
    algSessionKey = 0;
  } else {
    return WTRACE_FAILURE("Invalid session key type used for encrypting private key.", ZUVO_E_INVALID_SESSION_KEY_TYPE,
                          "TRUE");
  }

  std::size_t nCursor = 3 * kEnvelopeFieldWidth;
  std::u16string wstrSessionKey;
  if (ZUVO_RESULT hr = GetBase64KeyFromEncryptedData(wstrEnvelope, nCursor, wstrSessionKey);
      WTRACE_FAILS(hr != ZUVO_OK, "get session key encoded with base64", hr, "FAILED(hResult)")) {
    return hr;
  }
  std::u16string wstrPrivateKey;
  if (ZUVO_RESULT hr = GetBase64KeyFromEncryptedData(wstrEnvelope, nCursor, wstrPrivateKey);
      WTRACE_FAILS(hr != ZUVO_OK, "get private key encoded with base64", hr, "FAILED(hResult)")) {
    return hr;
  }
  OwnedBytes sessionKey;
  if (!bExtended || algSessionKey == CALG_3DES) {
    if (ZUVO_RESULT hr = DecodeBase64Key(wstrSessionKey, sessionKey);
        WTRACE_FAILS(hr != ZUVO_OK, "base64 decode session key FAILED.", hr, "FAILED(hResult)")) {
      return hr;
    }
  }
  OwnedBytes privateKey;
  if (ZUVO_RESULT hr = DecodeBase64Key(wstrPrivateKey, privateKey);
      WTRACE_FAILS(hr != ZUVO_OK, "base64 decode private key FAILED.", hr, "FAILED(hResult)")) {
    return hr;
  }
  WTRACE_OK("GetSessionKeyandPrivateKeyASN1Obj");
  sessionKeyObj = std::move(sessionKey);
  privateKeyObj = std::move(privateKey);
  return ZUVO_OK;
}

ZUVO_RESULT ParseEnvelope(const TraceHelper& traceScope_, std::u16string_view wstrEnvelope, bool bExtended,
                          EnvelopeParts& parts) {
  plat::ALG_ID algSessionKey = 0;
  OwnedBytes sessionKeyObj;
  OwnedBytes privateKeyObj;
  ZUVO_RESULT hr = bExtended
                       ? GetSessionKeyandPrivateKeyASN1ObjEx(wstrEnvelope, algSessionKey, sessionKeyObj, privateKeyObj)
                       : GetSessionKeyandPrivateKeyASN1Obj(wstrEnvelope, algSessionKey, sessionKeyObj, privateKeyObj);
  if (WTRACE_FAILS(hr != ZUVO_OK, "GetSessionKeyandPrivateKeyASN1Obj", hr, "FAILED(hResult)")) return hr;
  OwnedBytes sessionKey;
  if (!bExtended || algSessionKey == CALG_3DES) {
    if (hr = GetSessionKeyorPrivateKeyFromASN1Obj(sessionKeyObj.view(), sessionKey);
        WTRACE_FAILS(hr != ZUVO_OK, "get session key from ASN1 Obj(GetSessionKeyorPrivateKeyFromASN1Obj)", hr,
                     "FAILED(hResult)")) {
      return hr;
    }
  }
  OwnedBytes privateKey;
  if (hr = GetSessionKeyorPrivateKeyFromASN1Obj(privateKeyObj.view(), privateKey);
      WTRACE_FAILS(hr != ZUVO_OK, "get private key from ASN1 Obj(GetSessionKeyorPrivateKeyFromASN1Obj)", hr,
                   "FAILED(hResult)")) {
    return hr;
  }
  TraceValueInts("encrypted session key, private key lengths",
                 {static_cast<std::int32_t>(sessionKey.cb), static_cast<std::int32_t>(privateKey.cb)});
  parts.algSessionKey = algSessionKey;
  parts.encryptedSessionKey = std::move(sessionKey);
  parts.encryptedPrivateKey = std::move(privateKey);
  return ZUVO_OK;
}

}  // namespace

// Reads a number leniently: leading blanks, an optional sign, then digits up to the first other
// character. A field of "  12 " gives 12, "-5" gives -5, and a field without digits gives 0.
// Values beyond the int range are clamped to its limits.
int ReadDecimalField(std::u16string_view wstrField) {
  std::size_t i = 0;
  while (i < wstrField.size() && IsBlank(wstrField[i])) ++i;
  bool bNegative = false;
  if (i < wstrField.size() && (wstrField[i] == u'+' || wstrField[i] == u'-')) bNegative = wstrField[i++] == u'-';
  long long llValue = 0;
  for (; i < wstrField.size() && wstrField[i] >= u'0' && wstrField[i] <= u'9'; ++i) {
    // Once the value has passed INT_MAX + 1, further digits are consumed but not added, so a long
    // digit run cannot overflow. "99999999999" stops growing at 9999999999 and is returned as
    // INT_MAX. The extra 1 in the limit lets INT_MIN be read exactly.
    if (llValue <= static_cast<long long>(INT_MAX) + 1) llValue = llValue * 10 + (wstrField[i] - u'0');
  }
  if (bNegative) llValue = -llValue;
  if (llValue > INT_MAX) return INT_MAX;
  if (llValue < INT_MIN) return INT_MIN;
  return static_cast<int>(llValue);
}

ZUVO_RESULT ParseEncryptCertPublicKeyCert(std::u16string& wstrCert, OwnedBytes& certDer) {
  TRACE_FUNCTION("ParseEncryptCertPublicKeyCert");
  EraseCommaInWstr(wstrCert);
  if (ZUVO_RESULT hr = DecodeBase64Key(wstrCert, certDer);
      WTRACE_FAILS(hr != ZUVO_OK, "base64 decode public key FAILED.", hr, "FAILED(hResult)")) {
    return hr;
  }
  // Checked before the envelope is opened: a key imported for a certificate
  // that then fails would have replaced the temporary key for good.
  if (ZUVO_RESULT hr = CheckCertificateDer(certDer.view()); hr != ZUVO_OK) {
    certDer = {};
    return WTRACE_FAILURE("CheckCertificateDer", hr, "FAILED(hResult)");
  }
  return ZUVO_OK;
}

ZUVO_RESULT GetBase64KeyFromEncryptedData(std::u16string_view wstrEnvelope, std::size_t& nCursor,
                                          std::u16string& wstrElement) {
  TRACE_FUNCTION("GetBase64KeyFromEncryptedData");
  const std::size_t nRemainLen = nCursor < wstrEnvelope.size() ? wstrEnvelope.size() - nCursor : 0;
  if (WTRACE_FAILS(nRemainLen == 0 || nRemainLen < kEnvelopeFieldWidth, "Check encrypted data size.",
                   ZUVO_E_IMPORT_ENCRYPT_CERT, "0 == nRemainLen || nRemainLen < 16")) {
    return ZUVO_E_IMPORT_ENCRYPT_CERT;
  }
  const int nKeyLength = ReadDecimalField(wstrEnvelope.substr(nCursor, kEnvelopeFieldWidth));
  nCursor += kEnvelopeFieldWidth;
  TraceValueInts("nKeyLength", {nKeyLength});
  if (WTRACE_FAILS(nKeyLength < 0 || static_cast<std::size_t>(nKeyLength) > nRemainLen - kEnvelopeFieldWidth,
                   "GetBase64KeyFromEncryptedData-key's length is wrong", ZUVO_E_IMPORT_ENCRYPT_CERT, "TRUE")) {
    return ZUVO_E_IMPORT_ENCRYPT_CERT;
  }
  wstrElement.clear();
  if (nKeyLength == 0) return ZUVO_OK;
  std::u16string keyBase64Encoded(wstrEnvelope.substr(nCursor, static_cast<std::size_t>(nKeyLength)));
  if (WTRACE_FAILS(keyBase64Encoded.back() != u',', "Check endl character", ZUVO_E_IMPORT_ENCRYPT_CERT,
                   "L',' != keyBase64Encoded[nKeyLength - 1]")) {
    return ZUVO_E_IMPORT_ENCRYPT_CERT;
  }
  EraseCommaInWstr(keyBase64Encoded);
  nCursor += static_cast<std::size_t>(nKeyLength);
  wstrElement = std::move(keyBase64Encoded);
  return ZUVO_OK;
}

ZUVO_RESULT GetSessionKeyorPrivateKeyFromASN1Obj(std::span<const plat::BYTE> object, OwnedBytes& payload) {
  TRACE_FUNCTION("GetSessionKeyorPrivateKeyFromASN1Obj");
  std::unique_ptr<ASN1Node> pRoot;
  if (WTRACE_FAILS(object.size() > UINT32_MAX ||
                       DecodeASN1Memory(pRoot, object.data(), static_cast<std::uint32_t>(object.size())) != ZUVO_OK,
                   "DecodeASN1Memory", ZUVO_E_IMPORT_ENCRYPT_CERT, "TRUE")) {
    return ZUVO_E_IMPORT_ENCRYPT_CERT;
  }
  if (WTRACE_FAILS(pRoot->children.size() != 2, "Level 1: 2 nodes(INTEGER and OCTET STRING can not be found",
                   ZUVO_E_IMPORT_ENCRYPT_CERT, "TRUE")) {
    return ZUVO_E_IMPORT_ENCRYPT_CERT;
  }
  const ASN1Node& second = *pRoot->children[1];
  OwnedBytes out;
  out.pb.reset(new (std::nothrow) plat::BYTE[second.dwContentLength == 0 ? 1 : second.dwContentLength]);
  if (WTRACE_FAILS(!out.pb, "new memory", E_OUTOFMEMORY, "TRUE")) return E_OUTOFMEMORY;
  out.cb = second.dwContentLength;
  if (out.cb != 0) std::memcpy(out.pb.get(), second.Content(), out.cb);
  payload = std::move(out);
  return ZUVO_OK;
}

// Accepts only the 3DES session key type, so on success both objects have been decoded.
ZUVO_RESULT GetSessionKeyandPrivateKeyASN1Obj(std::u16string_view wstrEnvelope, plat::ALG_ID& algSessionKey,
                                              OwnedBytes& sessionKeyObj, OwnedBytes& privateKeyObj) {
  TRACE_FUNCTION("GetSessionKeyandPrivateKeyASN1Obj");
  return ReadEnvelope(traceScope_, wstrEnvelope, false, algSessionKey, sessionKeyObj, privateKeyObj);
}

// Also accepts session key type 0; on success the caller must check algSessionKey before using
// sessionKeyObj.
ZUVO_RESULT GetSessionKeyandPrivateKeyASN1ObjEx(std::u16string_view wstrEnvelope, plat::ALG_ID& algSessionKey,
                                                OwnedBytes& sessionKeyObj, OwnedBytes& privateKeyObj) {
  TRACE_FUNCTION("GetSessionKeyandPrivateKeyASN1ObjEx");
  return ReadEnvelope(traceScope_, wstrEnvelope, true, algSessionKey, sessionKeyObj, privateKeyObj);
}

ZUVO_RESULT ParseEncryptCertPrivateKeyData(std::u16string_view wstrEnvelope, EnvelopeParts& parts) {
  TRACE_FUNCTION("ParseEncryptCertPrivateKeyData");
  return ParseEnvelope(traceScope_, wstrEnvelope, false, parts);
}

// On success with algSessionKey 0, encryptedSessionKey holds no key and only the private key part
// was taken from the envelope.
ZUVO_RESULT ParseEncryptCertPrivateKeyDataEx(std::u16string_view wstrEnvelope, EnvelopeParts& parts) {
  TRACE_FUNCTION("ParseEncryptCertPrivateKeyDataEx");
  return ParseEnvelope(traceScope_, wstrEnvelope, true, parts);
}
