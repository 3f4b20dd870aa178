#include "request/PKCS10Request.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "core/Base64.h"
#include "core/DerEncoding.h"
#include "core/ProviderEncoding.h"
#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "request/ChallengePassword.h"
#include "request/SubjectName.h"
#include "trace/Trace.h"

namespace {

constexpr plat::DWORD kHashChunk = 16384;
constexpr plat::DWORD kSM2SignatureBuffer = 16384;
constexpr plat::DWORD kSM2CoordinateSize = 32;
// The offsets follow from the blob layout: X starts at 12, Y at 12 + 64 = 76, and the Y field ends
// at 76 + 64 = 140, which is kSM2PublicKeyBlobSize.
constexpr plat::DWORD kSM2BlobXOffset = 12;
constexpr plat::DWORD kSM2BlobYOffset = 76;
constexpr plat::DWORD kSM2FieldSize = 64;
// These are complete elements, tag and length included, so they go into a SEQUENCE as pieces
// without being encoded again.
constexpr plat::BYTE kIntegerOne[] = {0x02, 0x01, 0x01};
constexpr plat::BYTE kVersionZero[] = {0x02, 0x01, 0x00};

std::uint32_t ReadLittleEndian32(const plat::BYTE* p) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The signing blob becomes the uncompressed point 04 || X || Y (big-endian).
void ConvertSM2SigningBlob(plat::BYTE* pbBlob, plat::DWORD cbBlob) {
  // The point is built in a separate array because its target overlaps the coordinates still to be
  // read. The blob must hold at least 140 bytes, which PKCS10RequestBase64 checks; the result
  // takes the first 65 and the rest is zeroed.
  plat::BYTE point[1 + 2 * kSM2CoordinateSize];
  point[0] = 0x04;
  std::memcpy(point + 1, pbBlob + kSM2BlobXOffset, kSM2CoordinateSize);
  std::memcpy(point + 1 + kSM2CoordinateSize, pbBlob + kSM2BlobYOffset, kSM2CoordinateSize);
  // Each coordinate is reversed on its own; reversing all 64 bytes at once would also exchange X
  // and Y.
  SwapByteOrder(point + 1, kSM2CoordinateSize);
  SwapByteOrder(point + 1 + kSM2CoordinateSize, kSM2CoordinateSize);
  std::memset(pbBlob, 0, cbBlob);
  std::memcpy(pbBlob, point, sizeof(point));
}

// The temporary blob becomes 00 B4 00 00 | 00 01 00 00 | X field | Y field,
// each field's coordinate most significant byte first.
void ConvertSM2TemporaryBlob(plat::BYTE* pbBlob, plat::DWORD cbBlob) {
  plat::BYTE structure[kSM2TemporaryKeySize] = {0x00, 0xB4, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
  // The X and Y fields lie next to each other in the blob, so one copy of 128 bytes takes both,
  // and 8 + 128 gives the 136 bytes of the structure.
  std::memcpy(structure + 8, pbBlob + kSM2BlobXOffset, 2 * kSM2FieldSize);
  // Only the 32 coordinate bytes at the start of each 64-byte field are reversed, so the
  // coordinate stays at the front and the other 32 bytes keep their order.
  SwapByteOrder(structure + 8, kSM2CoordinateSize);
  SwapByteOrder(structure + 8 + kSM2FieldSize, kSM2CoordinateSize);
  std::memset(pbBlob, 0, cbBlob);
  std::memcpy(pbBlob, structure, sizeof(structure));
}

// One 32-byte half as a DER INTEGER: leading zero octets dropped (one kept
// for zero), a 00 put back where the top bit is set. Strict parsers refuse
// any other form.
ZUVO_RESULT EncodeSM2Half(const plat::BYTE* pbHalf, OwnedBytes& out) {
  // The scan stops at the last byte, so a half of zeros becomes 02 01 00. A half ending in 9A with
  // zeros before it gives dwSkip 31 and cbValue 1; the top bit of 9A is set, so the element is 02
  // 02 00 9A.
  plat::DWORD dwSkip = 0;
  while (dwSkip + 1 < kSM2CoordinateSize && pbHalf[dwSkip] == 0x00) ++dwSkip;
  const plat::DWORD cbValue = kSM2CoordinateSize - dwSkip;
  const bool bPad = (pbHalf[dwSkip] & 0x80) != 0;
  plat::BYTE content[1 + kSM2CoordinateSize] = {0x00};
  // content[0] is already 00, so copying to offset 1 puts the pad in front. A full 32-byte half
  // with its top bit set needs all 33 bytes.
  std::memcpy(content + (bPad ? 1 : 0), pbHalf + dwSkip, cbValue);
  return ASN1Encode(0x02, content, cbValue + (bPad ? 1 : 0), out.pb, out.cb);
}

}  // namespace

ZUVO_RESULT ComposeBITString(const plat::BYTE* pbData, plat::DWORD cbData, std::unique_ptr<plat::BYTE[]>& pbBits,
                             plat::DWORD& cbBits) {
  TRACE_FUNCTION("ComposeBITString");
  plat::CRYPT_BIT_BLOB bits{cbData, const_cast<plat::BYTE*>(pbData), 0};
  if (ZUVO_RESULT hr = EncodeObject(&bits, X509_BITS, pbBits, cbBits);
      WTRACE_FAILS(hr != ZUVO_OK, "EncodeObject(X509_BITS)", hr, "FAILED(hResult)")) {
    return hr;
  }
  return ZUVO_OK;
}

ZUVO_RESULT SM2EncodeRawSignature(const plat::BYTE* pbSignature, plat::DWORD cbSignature,
                                  std::unique_ptr<plat::BYTE[]>& pbEncoded, plat::DWORD& cbEncoded) {
  TRACE_FUNCTION("SM2EncodeRawSignature");
  if (WTRACE_FAILS(pbSignature == nullptr || cbSignature != 2 * kSM2CoordinateSize, "Check SM2 raw signature size",
                   HRESULT_INVALID_DATA, "dwSignatureLen != 64")) {
    return HRESULT_INVALID_DATA;
  }
  OwnedBytes r, s;
  if (ZUVO_RESULT hr = EncodeSM2Half(pbSignature, r);
      WTRACE_FAILS(hr != ZUVO_OK, "ASN1Encode(r)", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (ZUVO_RESULT hr = EncodeSM2Half(pbSignature + kSM2CoordinateSize, s);
      WTRACE_FAILS(hr != ZUVO_OK, "ASN1Encode(s)", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (ZUVO_RESULT hr = ASN1EncodePieces(0x30, {r.view(), s.view()}, pbEncoded, cbEncoded);
      WTRACE_FAILS(hr != ZUVO_OK, "ASN1Encode(SEQUENCE)", hr, "FAILED(hResult)")) {
    return hr;
  }
  return ZUVO_OK;
}

ZUVO_RESULT ComposeSignature(const plat::BYTE* pbSignature, plat::DWORD cbSignature, bool bSM2,
                             std::unique_ptr<plat::BYTE[]>& pbBits, plat::DWORD& cbBits) {
  TRACE_FUNCTION("ComposeSignature");
  if (!bSM2) return ComposeBITString(pbSignature, cbSignature, pbBits, cbBits);
  OwnedBytes encoded;
  if (ZUVO_RESULT hr = SM2EncodeRawSignature(pbSignature, cbSignature, encoded.pb, encoded.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "SM2EncodeRawSignature", hr, "FAILED(hResult)")) {
    return hr;
  }
  return ComposeBITString(encoded.pb.get(), encoded.cb, pbBits, cbBits);
}

ZUVO_RESULT ComposeSignAlgorithm(const char* pszSignAlg, std::unique_ptr<plat::BYTE[]>& pbAlgorithm,
                                 plat::DWORD& cbAlgorithm) {
  TRACE_FUNCTION("ComposeSignAlgorithm");
  // A null value asks for the identifier with NULL parameters, the same form
  // ComposeSignPublicKeyData relies on when it cuts the NULL off.
  return ComposeSpecialAttribute(pszSignAlg, nullptr, 0, pbAlgorithm, cbAlgorithm);
}

ZUVO_RESULT ComposeSignPublicKeyData(const char* pszPublicKeyAlg, const char* pszPublicKeyParams,
                                     const plat::BYTE* pbPublicKey, plat::DWORD cbPublicKey, bool bSM2,
                                     std::unique_ptr<plat::BYTE[]>& pbKeyInfo, plat::DWORD& cbKeyInfo) {
  TRACE_FUNCTION("ComposeSignPublicKeyData");
  OwnedBytes algorithm;
  if (bSM2) {
    // SEQUENCE { OID parameters, NULL } yields the parameters' OID element.
    OwnedBytes withNull;
    if (ZUVO_RESULT hr = ComposeSpecialAttribute(pszPublicKeyParams, nullptr, 0, withNull.pb, withNull.cb);
        WTRACE_FAILS(hr != ZUVO_OK, "ComposeSpecialAttribute(parameters)", hr, "FAILED(hResult)")) {
      return hr;
    }
    const plat::DWORD cbHeader = withNull.cb < 2 || withNull.pb[1] < 0x80 ? 2 : 2 + (withNull.pb[1] & 0x7Fu);
    if (WTRACE_FAILS(withNull.cb < cbHeader + 4, "Extract parameters OID", E_FAIL, "encoding too short")) return E_FAIL;
    if (ZUVO_RESULT hr = ComposeSpecialAttribute(pszPublicKeyAlg, withNull.pb.get() + cbHeader,
                                                 withNull.cb - cbHeader - 2, algorithm.pb, algorithm.cb);
        WTRACE_FAILS(hr != ZUVO_OK, "ComposeSpecialAttribute(algorithm)", hr, "FAILED(hResult)")) {
      return hr;
    }
  } else if (ZUVO_RESULT hr = ComposeSpecialAttribute(pszPublicKeyAlg, nullptr, 0, algorithm.pb, algorithm.cb);
             hr != ZUVO_OK) {
    return WTRACE_FAILURE("ComposeSpecialAttribute(algorithm)", hr, "FAILED(hResult)");
  }
  OwnedBytes bits;
  if (ZUVO_RESULT hr = ComposeBITString(pbPublicKey, cbPublicKey, bits.pb, bits.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "ComposeBITString(public key)", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (ZUVO_RESULT hr = ASN1EncodePieces(0x30, {algorithm.view(), bits.view()}, pbKeyInfo, cbKeyInfo);
      WTRACE_FAILS(hr != ZUVO_OK, "ASN1Encode(SEQUENCE)", hr, "FAILED(hResult)")) {
    return hr;
  }
  return ZUVO_OK;
}

ZUVO_RESULT ComposeAttributes(const plat::BYTE* pbTempPublicKey, plat::DWORD cbTempPublicKey,
                              std::unique_ptr<plat::BYTE[]>& pbAttributes, plat::DWORD& cbAttributes) {
  TRACE_FUNCTION("ComposeAttributes");
  const std::string strPassword = ReadChallengePassword();
  OwnedBytes password, passwordAttribute;
  if (ZUVO_RESULT hr =
          ComposeAnyString(CERT_RDN_PRINTABLE_STRING, static_cast<plat::DWORD>(strPassword.size()),
                           reinterpret_cast<const plat::BYTE*>(strPassword.c_str()), password.pb, password.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "ComposeAnyString(challenge password)", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (ZUVO_RESULT hr = ComposeSpecialAttribute(kOidChallengePassword, password.pb.get(), password.cb,
                                               passwordAttribute.pb, passwordAttribute.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "ComposeSpecialAttribute(challenge password)", hr, "FAILED(hResult)")) {
    return hr;
  }
  // OCTET STRING { SEQUENCE { INTEGER 1, OCTET STRING key } }
  OwnedBytes key, keySequence, keyOctets, keyAttribute;
  if (ZUVO_RESULT hr = ComposeAnyString(CERT_RDN_OCTET_STRING, cbTempPublicKey, pbTempPublicKey, key.pb, key.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "ComposeAnyString(temporary key)", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (ZUVO_RESULT hr = ASN1EncodePieces(0x30, {kIntegerOne, key.view()}, keySequence.pb, keySequence.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "ASN1Encode(temporary key SEQUENCE)", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (ZUVO_RESULT hr =
          ComposeAnyString(CERT_RDN_OCTET_STRING, keySequence.cb, keySequence.pb.get(), keyOctets.pb, keyOctets.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "ComposeAnyString(temporary key SEQUENCE)", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (ZUVO_RESULT hr =
          ComposeSpecialAttribute(kOidTemporaryKey, keyOctets.pb.get(), keyOctets.cb, keyAttribute.pb, keyAttribute.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "ComposeSpecialAttribute(temporary key)", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (ZUVO_RESULT hr =
          ASN1EncodePieces(0xA0, {passwordAttribute.view(), keyAttribute.view()}, pbAttributes, cbAttributes);
      WTRACE_FAILS(hr != ZUVO_OK, "ASN1Encode([0])", hr, "FAILED(hResult)")) {
    return hr;
  }
  return ZUVO_OK;
}

ZUVO_RESULT ComposeCertRequestInfo(const char16_t* lpwSubjectDN, const char* pszPublicKeyAlg,
                                   const char* pszPublicKeyParams, const plat::BYTE* pbSignPublicKey,
                                   plat::DWORD cbSignPublicKey, const plat::BYTE* pbTempPublicKey,
                                   plat::DWORD cbTempPublicKey, bool bSM2, std::unique_ptr<plat::BYTE[]>& pbInfo,
                                   plat::DWORD& cbInfo) {
  TRACE_FUNCTION("ComposeCertRequestInfo");
  OwnedBytes name, keyInfo, attributes;
  if (ZUVO_RESULT hr = ComposeSubject(lpwSubjectDN, name.pb, name.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "ComposeSubject", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (ZUVO_RESULT hr = ComposeSignPublicKeyData(pszPublicKeyAlg, pszPublicKeyParams, pbSignPublicKey, cbSignPublicKey,
                                                bSM2, keyInfo.pb, keyInfo.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "ComposeSignPublicKeyData", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (pbTempPublicKey != nullptr && cbTempPublicKey != 0) {
    if (ZUVO_RESULT hr = ComposeAttributes(pbTempPublicKey, cbTempPublicKey, attributes.pb, attributes.cb);
        WTRACE_FAILS(hr != ZUVO_OK, "ComposeAttributes", hr, "FAILED(hResult)")) {
      return hr;
    }
  }
  if (ZUVO_RESULT hr =
          ASN1EncodePieces(0x30, {kVersionZero, name.view(), keyInfo.view(), attributes.view()}, pbInfo, cbInfo);
      WTRACE_FAILS(hr != ZUVO_OK, "ASN1Encode(SEQUENCE)", hr, "FAILED(hResult)")) {
    return hr;
  }
  return ZUVO_OK;
}

ZUVO_RESULT PKCS10CalculateHashandSign(plat::HCRYPTPROV hProv, const char* pszPublicKeyAlg, const plat::BYTE* pbData,
                                       plat::DWORD cbData, plat::ALG_ID algHash, plat::DWORD dwKeySpec,
                                       std::unique_ptr<plat::BYTE[]>& pbSignature, plat::DWORD& cbSignature) {
  TRACE_FUNCTION("PKCS10CalculateHashandSign");
  plat::UniqueCryptKey key;
  if (!plat::CryptGetUserKey(hProv, dwKeySpec, key.put())) {
    return WTRACE_FAILURE("CryptGetUserKey", LastErrorToHResult(), "FALSE == bRet");
  }
  {
    OwnedBytes name;
    if (GetProviderInfo(hProv, PP_NAME, name.pb, name.cb) == ZUVO_OK) {
      TraceValueA("Provider", reinterpret_cast<const char*>(name.pb.get()));
    }
  }
  plat::UniqueCryptHash hash;
  if (!plat::CryptCreateHash(hProv, algHash, 0, 0, hash.put())) {
    return WTRACE_FAILURE("CryptCreateHash", LastErrorToHResult(), "FALSE == bRet");
  }
  for (plat::DWORD done = 0; done < cbData;) {
    plat::DWORD chunk = std::min(kHashChunk, cbData - done);
    if (!plat::CryptHashData(hash.get(), pbData + done, chunk, 0)) {
      return WTRACE_FAILURE("CryptHashData", LastErrorToHResult(), "FALSE == bRet");
    }
    done += chunk;
  }
  plat::DWORD cbSize = 0;
  if (!plat::CryptSignHashW(hash.get(), dwKeySpec, nullptr, 0, nullptr, &cbSize)) {
    return WTRACE_FAILURE("CryptSignHash - get length", LastErrorToHResult(), "FALSE == bRet");
  }
  const bool bRSA = std::strcmp(pszPublicKeyAlg, szOID_RSA_RSA) == 0;
  const plat::DWORD cbBuffer = bRSA ? cbSize : std::max(cbSize, kSM2SignatureBuffer);
  std::unique_ptr<plat::BYTE[]> pbOut(new (std::nothrow) plat::BYTE[cbBuffer == 0 ? 1 : cbBuffer]());
  if (WTRACE_FAILS(!pbOut, "New Memory", E_OUTOFMEMORY, "!pbSignature")) return E_OUTOFMEMORY;
  if (!plat::CryptSignHashW(hash.get(), dwKeySpec, nullptr, 0, pbOut.get(), &cbSize)) {
    return WTRACE_FAILURE("CryptSignHash - get value", LastErrorToHResult(), "FALSE == bRet");
  }
  if (bRSA) {
    SwapByteOrder(pbOut.get(), cbSize);
  } else {
    SwapByteOrder(pbOut.get(), kSM2CoordinateSize);
    SwapByteOrder(pbOut.get() + kSM2CoordinateSize, kSM2CoordinateSize);
  }
  pbSignature = std::move(pbOut);
  cbSignature = cbSize;
  return ZUVO_OK;
}

ZUVO_RESULT PKCS10RequestBase64(plat::DWORD dwKeySpec, plat::HCRYPTPROV hProv, const char16_t* lpwSubjectDN,
                                const char* pszPublicKeyAlg, const char* pszPublicKeyParams,
                                plat::BYTE* pbSignPublicKey, plat::DWORD cbSignPublicKey, plat::BYTE* pbTempPublicKey,
                                plat::DWORD cbTempPublicKey, plat::ALG_ID algHash, const char* pszSignAlg, bool bSM2,
                                std::unique_ptr<char[]>& pszRequest, plat::DWORD& dwRequestLen) {
  TRACE_FUNCTION("PKCS10RequestBase64");
  if (bSM2) {
    const bool bTemp = pbTempPublicKey != nullptr && cbTempPublicKey != 0;
    if (WTRACE_FAILS(pbSignPublicKey == nullptr || cbSignPublicKey < kSM2PublicKeyBlobSize ||
                         (bTemp && cbTempPublicKey < kSM2PublicKeyBlobSize),
                     "Check SM2 public key blob", E_INVALIDARG, "dwPublicKeyLen < 140")) {
      return E_INVALIDARG;
    }
    TraceValueInts("SM2 public key blob value", {static_cast<std::int32_t>(ReadLittleEndian32(pbSignPublicKey + 8))});
    ConvertSM2SigningBlob(pbSignPublicKey, cbSignPublicKey);
    cbSignPublicKey = 1 + 2 * kSM2CoordinateSize;
    if (bTemp) {
      ConvertSM2TemporaryBlob(pbTempPublicKey, cbTempPublicKey);
      cbTempPublicKey = kSM2TemporaryKeySize;
    }
  }
  OwnedBytes info, algorithm, signature, bits, request;
  if (ZUVO_RESULT hr =
          ComposeCertRequestInfo(lpwSubjectDN, pszPublicKeyAlg, pszPublicKeyParams, pbSignPublicKey, cbSignPublicKey,
                                 pbTempPublicKey, cbTempPublicKey, bSM2, info.pb, info.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "ComposeCertRequestInfo", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (ZUVO_RESULT hr = ComposeSignAlgorithm(pszSignAlg, algorithm.pb, algorithm.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "ComposeSignAlgorithm", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (ZUVO_RESULT hr = PKCS10CalculateHashandSign(hProv, pszPublicKeyAlg, info.pb.get(), info.cb, algHash, dwKeySpec,
                                                  signature.pb, signature.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "PKCS10CalculateHashandSign", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (ZUVO_RESULT hr = ComposeSignature(signature.pb.get(), signature.cb, bSM2, bits.pb, bits.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "ComposeSignature", hr, "FAILED(hResult)")) {
    return hr;
  }
  if (ZUVO_RESULT hr = ASN1EncodePieces(0x30, {info.view(), algorithm.view(), bits.view()}, request.pb, request.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "ASN1Encode(SEQUENCE)", hr, "FAILED(hResult)")) {
    return hr;
  }
  // Each step's input goes as soon as the next form is made.
  info = {};
  std::unique_ptr<char[]> pszBase64;
  plat::DWORD dwBase64Len = 0;
  if (ZUVO_RESULT hr = Base64EncodeEx(request.cb, request.pb.get(), pszBase64, dwBase64Len);
      WTRACE_FAILS(hr != ZUVO_OK, "Base64EncodeEx", hr, "FAILED(hResult)")) {
    return hr;
  }
  request = {};
  if (ZUVO_RESULT hr =
          TransformBase64EncodedDatatoHoldCRLFPer64Chars(pszBase64.get(), dwBase64Len, pszRequest, dwRequestLen);
      WTRACE_FAILS(hr != ZUVO_OK, "TransformBase64EncodedDatatoHoldCRLFPer64Chars", hr, "FAILED(hResult)")) {
    return hr;
  }
  return ZUVO_OK;
}
