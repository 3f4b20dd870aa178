#include "install/VendorHandOver.h"

#include <cstring>
#include <memory>
#include <new>

#include "install/KeyHandOver.h"
#include "install/SigningCertInstallation.h"
#include "platform/CryptConstants.h"
#include "request/SubjectName.h"
#include "trace/Trace.h"

namespace {

// Goes into the low octet of the header's reserved word, which an ordinary key blob leaves at
// zero.
constexpr plat::BYTE kReferenceBlobReserved = 1;

// Appends the low cb octets, least significant first: 0xA400 in four octets gives 00 A4 00 00.
// Higher octets are dropped, and cb must not exceed 8, the width of the value.
void PutLE(std::vector<plat::BYTE>& out, std::uint64_t value, std::size_t cb) {
  for (std::size_t i = 0; i < cb; ++i) out.push_back(static_cast<plat::BYTE>(value >> (8 * i)));
}

// Builds the 12 octets both blob kinds start with: four single octets, then the algorithm twice in
// four octets each. The length and address fields are appended by the callers, so their order
// there is the blob's layout.
std::vector<plat::BYTE> ReferenceBlobHeader(plat::ALG_ID algKey) {
  std::vector<plat::BYTE> blob = {PRIVATEKEYBLOB, CUR_BLOB_VERSION, kReferenceBlobReserved, 0};
  PutLE(blob, algKey, 4);
  PutLE(blob, algKey, 4);
  return blob;
}

// Going through the unsigned pointer-sized integer means a 32-bit address is widened with zeros,
// not with its sign bit.
std::uint64_t AddressOf(const void* pv) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pv)); }

// Copies three runs of the ciphertext into a new buffer of the same length.
ZUVO_RESULT Rearrange(std::span<const plat::BYTE> in, std::initializer_list<std::span<const plat::BYTE>> runs,
                      OwnedBytes& out) {
  OwnedBytes result;
  // The extra octet keeps the allocation non-empty for empty input; it is not counted in cb. The
  // runs together must not be longer than the input, since the copy loop does not check; both
  // callers split the input exactly.
  result.pb.reset(new (std::nothrow) plat::BYTE[in.size() + 1]());
  if (!result.pb) return E_OUTOFMEMORY;
  result.cb = static_cast<plat::DWORD>(in.size());
  plat::BYTE* p = result.pb.get();
  for (std::span<const plat::BYTE> run : runs) {
    if (!run.empty()) std::memcpy(p, run.data(), run.size());
    p += run.size();
  }
  // The output is replaced only once the copy is complete, so a failed allocation leaves it as it
  // was.
  out = std::move(result);
  return ZUVO_OK;
}

}  // namespace

ZUVO_RESULT GetCSPHandleofTempPublickey(const std::u16string& wstrCSPName, const std::u16string& wstrContainerName,
                                        const std::u16string& wstrKeyAlgorithm, plat::UniqueCryptProv& hProv) {
  TRACE_FUNCTION("GetCSPHandleofTempPublickey");
  const bool bRSA = IsRSAAlgorithm(wstrKeyAlgorithm);
  if (!plat::CryptAcquireContextW(hProv.put(), wstrContainerName.c_str(), wstrCSPName.c_str(), PROV_RSA_FULL,
                                  bRSA ? 0 : CRYPT_VERIFYCONTEXT)) {
    return TraceWideFailure(traceScope_.Name(), bRSA ? u"RSA CryptAcquireContext" : u"SM2 CryptAcquireContext",
                            LastErrorToHResult(), u"1");
  }
  return ZUVO_OK;
}

ZUVO_RESULT ComposeObjectIdentifier(const char* pszObjectID, OwnedBytes& oid) {
  TRACE_FUNCTION("ComposeObjectIdentifier");
  OwnedBytes attribute;
  if (ZUVO_RESULT hr = ComposeSpecialAttribute(pszObjectID, nullptr, 0, attribute.pb, attribute.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "ComposeSpecialAttribute", hr, "FAILED(hResult)")) {
    return hr;
  }
  // SEQUENCE { OID, NULL } without its two header octets and the NULL.
  if (WTRACE_FAILS(attribute.cb < 6, "ComposeSpecialAttribute", E_FAIL, "FAILED(hResult)")) return E_FAIL;
  OwnedBytes element;
  element.cb = attribute.cb - 4;
  element.pb.reset(new (std::nothrow) plat::BYTE[element.cb]);
  if (WTRACE_FAILS(!element.pb, "New buffer", E_OUTOFMEMORY, "!pAlgorithmID")) return E_OUTOFMEMORY;
  std::memcpy(element.pb.get(), attribute.pb.get() + 2, element.cb);
  oid = std::move(element);
  return ZUVO_OK;
}

ZUVO_RESULT ComposeRSAEVPPrivateKey(std::span<const plat::BYTE> encryptedPrivateKey,
                                    std::span<const plat::BYTE> encryptedSessionKey, OwnedBytes& structure) {
  TRACE_FUNCTION("ComposeRSAEVPPrivateKey");
  OwnedBytes asymmetric;
  if (ZUVO_RESULT hr = ComposeObjectIdentifier(kOidRsaEncryption, asymmetric);
      WTRACE_FAILS(hr != ZUVO_OK, "ComposeObjectIdentifier -- AsymAlgID", hr, "FAILED(hResult)")) {
    return hr;
  }
  OwnedBytes symmetric;
  if (ZUVO_RESULT hr = ComposeObjectIdentifier(kOidEnvelopeSymmetric, symmetric);
      WTRACE_FAILS(hr != ZUVO_OK, "ComposeObjectIdentifier -- SymAlgID", hr, "FAILED(hResult)")) {
    return hr;
  }
  OwnedBytes sessionKey;
  // No session key: the platform's encoder reads an empty value as NUL-terminated text.
  static constexpr plat::BYTE kEmptyOctetString[] = {0x04, 0x00};
  if (encryptedSessionKey.empty()) {
    if (ZUVO_RESULT hr = ConcatenateBytes({kEmptyOctetString}, sessionKey);
        WTRACE_FAILS(hr != ZUVO_OK, "ComposeAnyString -- pbEncryptedSessionKey", hr, "FAILED(hResult)")) {
      return hr;
    }
  } else if (ZUVO_RESULT hr =
                 ComposeAnyString(CERT_RDN_OCTET_STRING, static_cast<plat::DWORD>(encryptedSessionKey.size()),
                                  encryptedSessionKey.data(), sessionKey.pb, sessionKey.cb);
             hr != ZUVO_OK) {
    return WTRACE_FAILURE("ComposeAnyString -- pbEncryptedSessionKey", hr, "FAILED(hResult)");
  }
  OwnedBytes privateKey;
  if (ZUVO_RESULT hr = ComposeAnyString(CERT_RDN_OCTET_STRING, static_cast<plat::DWORD>(encryptedPrivateKey.size()),
                                        encryptedPrivateKey.data(), privateKey.pb, privateKey.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "ComposeAnyString -- pbEncryptedPrivateKey", hr, "FAILED(hResult)")) {
    return hr;
  }
  static constexpr plat::BYTE kVersionOne[] = {0x02, 0x01, 0x01};
  OwnedBytes total;
  if (ZUVO_RESULT hr = ConcatenateBytes(
          {kVersionOne, asymmetric.view(), symmetric.view(), sessionKey.view(), privateKey.view()}, total);
      WTRACE_FAILS(hr != ZUVO_OK, "New buffer", hr, "!pTempTotal")) {
    return hr;
  }
  if (ZUVO_RESULT hr = ASN1Encode(0x30, total.pb.get(), total.cb, structure.pb, structure.cb);
      WTRACE_FAILS(hr != ZUVO_OK, "ASN1Encode", hr, "FAILED(hResult)")) {
    return hr;
  }
  return ZUVO_OK;
}

std::vector<plat::BYTE> ComposeRSAReferenceBlob(plat::DWORD dwKeyLength, plat::DWORD cbStructure,
                                                std::uint64_t qwAddress, std::size_t cbAddress) {
  std::vector<plat::BYTE> blob = ReferenceBlobHeader(CALG_RSA_KEYX);
  PutLE(blob, dwKeyLength, 4);
  // The blob counts the structure in bits: 772 octets become 6176, written as 20 18 00 00. The
  // size is widened before multiplying, and the four-octet field holds it exactly below 536870912
  // octets.
  PutLE(blob, static_cast<std::uint64_t>(cbStructure) * 8, 4);
  PutLE(blob, qwAddress, cbAddress);
  return blob;
}

std::vector<plat::BYTE> ComposeSM2ReferenceBlob(plat::DWORD cbCiphertext, std::uint64_t qwAddress,
                                                std::size_t cbAddress) {
  std::vector<plat::BYTE> blob = ReferenceBlobHeader(CALG_SM2_KEYX);
  // There is no key length field here, unlike in the RSA blob; the ciphertext's bit length follows
  // the header directly. A ciphertext of 112 octets gives 896, written as 80 03 00 00.
  PutLE(blob, static_cast<std::uint64_t>(cbCiphertext) * 8, 4);
  PutLE(blob, qwAddress, cbAddress);
  return blob;
}

ZUVO_RESULT ImportEncryptCertEx_RSA(std::span<const plat::BYTE> certDer, std::span<const plat::BYTE> encryptedPrivateKey,
                                    std::span<const plat::BYTE> encryptedSessionKey, const std::u16string& wstrCSPName,
                                    plat::HCRYPTPROV hProv, plat::LONG nKeyLength,
                                    plat::DWORD nEncryptCertPrivateKeyFlags) {
  TRACE_FUNCTION("ImportEncryptCertEx_RSA");
  TraceValueW("wstrCSPName", wstrCSPName.c_str());
  if (WTRACE_FAILS(hProv == 0, "Invalid parameter.", E_INVALIDARG, "hCryptProv == NULL")) return E_INVALIDARG;
  OwnedBytes structure;
  if (ZUVO_RESULT hr = ComposeRSAEVPPrivateKey(encryptedPrivateKey, encryptedSessionKey, structure);
      WTRACE_FAILS(hr != ZUVO_OK, "ComposeRSAEVPPrivateKey", hr, "FAILED(hResult)")) {
    return hr;
  }
  const std::vector<plat::BYTE> blob =
      ComposeRSAReferenceBlob(static_cast<plat::DWORD>(nKeyLength), structure.cb, AddressOf(structure.pb.get()));
  return HandOverKeyAndCertificate(traceScope_, hProv, blob, nEncryptCertPrivateKeyFlags, certDer,
                                   {u"ImportEncryptCertEx_RSA non-microsoft's CSP: CryptImportKey",
                                    u"ImportEncryptCertEx_RSA non-microsoft's CSP: CryptSetKeyParam", u"1"});
}

ZUVO_RESULT ImportEncryptCertEx_SM2(std::span<const plat::BYTE> certDer, std::span<const plat::BYTE> ciphertext,
                                    plat::HCRYPTPROV hProv, plat::DWORD nEncryptCertPrivateKeyFlags) {
  TRACE_FUNCTION("ImportEncryptCertEx_SM2");
  const std::vector<plat::BYTE> blob =
      ComposeSM2ReferenceBlob(static_cast<plat::DWORD>(ciphertext.size()), AddressOf(ciphertext.data()));
  return HandOverKeyAndCertificate(traceScope_, hProv, blob, nEncryptCertPrivateKeyFlags, certDer,
                                   {u"CryptImportKey", u"CryptSetKeyParam", u"!bResult"});
}

ZUVO_RESULT ConvertC1C3C2ToC1C2C3(std::span<const plat::BYTE> ciphertext, OwnedBytes& converted) {
  TRACE_FUNCTION("ConvertC1C3C2ToC1C2C3");
  if (WTRACE_FAILS(ciphertext.size() < kSM2C1Size + kSM2C3Size, "Check ciphertext length", ZUVO_E_IMPORT_ENCRYPT_CERT,
                   "nCiphertextLen < 96")) {
    return ZUVO_E_IMPORT_ENCRYPT_CERT;
  }
  if (ZUVO_RESULT hr = Rearrange(ciphertext,
                                 {ciphertext.first(kSM2C1Size), ciphertext.subspan(kSM2C1Size + kSM2C3Size),
                                  ciphertext.subspan(kSM2C1Size, kSM2C3Size)},
                                 converted);
      WTRACE_FAILS(hr != ZUVO_OK, "New buffer", hr, "!pbyC1C2C3")) {
    return hr;
  }
  return ZUVO_OK;
}

ZUVO_RESULT ConvertC1C2C3ToC1C3C2(std::span<const plat::BYTE> ciphertext, OwnedBytes& converted) {
  TRACE_FUNCTION("ConvertC1C2C3ToC1C3C2");
  if (WTRACE_FAILS(ciphertext.size() < kSM2C1Size + kSM2C3Size, "Check ciphertext length", ZUVO_E_IMPORT_ENCRYPT_CERT,
                   "nCiphertextLen < 96")) {
    return ZUVO_E_IMPORT_ENCRYPT_CERT;
  }
  const std::size_t cbC2 = ciphertext.size() - kSM2C1Size - kSM2C3Size;
  if (ZUVO_RESULT hr = Rearrange(
          ciphertext, {ciphertext.first(kSM2C1Size), ciphertext.last(kSM2C3Size), ciphertext.subspan(kSM2C1Size, cbC2)},
          converted);
      WTRACE_FAILS(hr != ZUVO_OK, "New buffer", hr, "!pbyC1C3C2")) {
    return hr;
  }
  return ZUVO_OK;
}

ZUVO_RESULT ImportEncryptCertEx_SM2WithRetries(std::span<const plat::BYTE> certDer,
                                               std::span<const plat::BYTE> ciphertext, plat::HCRYPTPROV hProv,
                                               plat::DWORD nEncryptCertPrivateKeyFlags) {
  TRACE_FUNCTION("ImportEncryptCertEx_SM2WithRetries");
  WTRACE_OK("Check dwNeedRetry");
  ZUVO_RESULT hr = ImportEncryptCertEx_SM2(certDer, ciphertext, hProv, nEncryptCertPrivateKeyFlags);
  TraceValueInts("SM2 attempt 1 (as received)", {hr});
  if (hr == ZUVO_OK) return hr;

  OwnedBytes converted;
  if (hr = ConvertC1C3C2ToC1C2C3(ciphertext, converted);
      WTRACE_FAILS(hr != ZUVO_OK, "ConvertC1C3C2ToC1C2C3", hr, "FAILED(hResult)")) {
    return hr;
  }
  hr = ImportEncryptCertEx_SM2(certDer, converted.view(), hProv, nEncryptCertPrivateKeyFlags);
  TraceValueInts("SM2 attempt 2 (C1C3C2 to C1C2C3)", {hr});
  if (hr == ZUVO_OK) return hr;

  converted = {};
  if (hr = ConvertC1C2C3ToC1C3C2(ciphertext, converted);
      WTRACE_FAILS(hr != ZUVO_OK, "ConvertC1C2C3ToC1C3C2", hr, "FAILED(hResult)")) {
    return hr;
  }
  hr = ImportEncryptCertEx_SM2(certDer, converted.view(), hProv, nEncryptCertPrivateKeyFlags);
  TraceValueInts("SM2 attempt 3 (C1C2C3 to C1C3C2)", {hr});
  if (WTRACE_FAILS(hr != ZUVO_OK, "ImportEncryptCertEx_SM2", hr, "FAILED(hResult)")) return hr;
  return ZUVO_OK;
}
