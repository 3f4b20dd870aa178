/*
 * Opens the encrypted parts of a key envelope and puts the RSA key in a provider. The container's
 * exchange key decrypts the session key, the session key decrypts the private key, and the DER
 * result is rebuilt as a PRIVATEKEYBLOB and imported with its certificate. CryptoAPI has no plain
 * import for a raw session key here, so the middle step uses a throw-away container and an RSA key
 * whose exponents are 1. Byte order matters throughout: the envelope and DER hold big-endian
 * numbers, the provider's blobs little-endian ones, so values are reversed on the way in.
 */
#include "install/PrivateKeyImport.h"

#include <cstring>
#include <memory>

#include "core/ASN1Engine.h"
#include "core/Misc.h"
#include "install/KeyHandOver.h"
#include "install/SigningCertInstallation.h"
#include "platform/CryptConstants.h"
#include "platform/LastError.h"
#include "trace/Trace.h"

namespace {

// PRIVATEKEYBLOB: BLOBHEADER (8) and RSAPUBKEY (12), then the integers.
constexpr plat::DWORD kBlobHeaderSize = 20;
// An upper limit in bits that keeps the size arithmetic small: at 16384 bits the blob takes 20 + 9
// * 1024 = 9236 bytes.
constexpr plat::LONG kLargestKeyLength = 16384;
// SIMPLEBLOB: BLOBHEADER and the import key's ALG_ID.
constexpr plat::DWORD kSimpleBlobHeaderSize = 12;
// PKCS#1 v1.5 type 2: 00 02, at least eight non-zero octets, 00.
constexpr plat::DWORD kPkcs1Overhead = 11;

void PutLE32(plat::BYTE* pb, plat::DWORD dw) {
  for (int i = 0; i < 4; ++i) pb[i] = static_cast<plat::BYTE>(dw >> (8 * i));
}
// The casts come before the shifts so that a high top byte is not shifted into the sign bit of an
// int.
plat::DWORD GetLE32(const plat::BYTE* pb) {
  return pb[0] | (static_cast<plat::DWORD>(pb[1]) << 8) | (static_cast<plat::DWORD>(pb[2]) << 16) |
         (static_cast<plat::DWORD>(pb[3]) << 24);
}

// Fills the eight bytes of a BLOBHEADER: type, version, two reserved zeros and the algorithm. The
// caller's buffer must hold at least that many.
void WriteBlobHeader(plat::BYTE* pb, plat::BYTE byType, plat::ALG_ID algKey) {
  pb[0] = byType;
  pb[1] = CUR_BLOB_VERSION;
  pb[2] = 0;
  pb[3] = 0;
  PutLE32(pb + 4, algKey);
}

// The integers' offsets in a PRIVATEKEYBLOB of L bits.
struct BlobLayout {
  // The modulus length in bits. It must be a multiple of 16, or the divisions below round down and
  // the fields no longer line up. For 1024 the offsets are 20, 148, 212, 276, 340, 404 and 468,
  // and the size is 596.
  plat::DWORD L;
  plat::DWORD Modulus() const { return kBlobHeaderSize; }
  plat::DWORD Prime1() const { return kBlobHeaderSize + L / 8; }
  plat::DWORD Prime2() const { return Prime1() + L / 16; }
  plat::DWORD Exponent1() const { return Prime2() + L / 16; }
  plat::DWORD Exponent2() const { return Exponent1() + L / 16; }
  plat::DWORD Coefficient() const { return Exponent2() + L / 16; }
  plat::DWORD PrivateExponent() const { return Coefficient() + L / 16; }
  // Two fields of L / 8 and five of L / 16 add up to 9 * L / 16.
  plat::DWORD Size() const { return kBlobHeaderSize + 9 * L / 16; }
};

// Call it straight after the failed function, before another call can replace the thread's last
// error.
void TraceLastError(const char* pszLabel) {
  TraceValueInts(pszLabel, {static_cast<std::int32_t>(plat::GetLastError())});
}

// A GUID-named container of the Enhanced provider that is deleted, with
// its context, when the owner goes; keys made in it must go first.
class ThrowAwayContainer {
 public:
  ThrowAwayContainer() = default;
  // Not copyable, because two owners would both delete the same container.
  ThrowAwayContainer(const ThrowAwayContainer&) = delete;
  ThrowAwayContainer& operator=(const ThrowAwayContainer&) = delete;
  ~ThrowAwayContainer() {
    if (!m_hProv) return;
    // The context is closed before the container is deleted by name. With CRYPT_DELETEKEYSET no
    // usable handle comes back, so hDelete needs no release.
    m_hProv.reset();
    plat::HCRYPTPROV hDelete = 0;
    plat::CryptAcquireContextW(&hDelete, m_wstrName.c_str(), MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_DELETEKEYSET);
  }
  // Opens the container, creating it when the plain open fails.
  bool Open(const std::u16string& wstrName) {
    // Kept because the destructor deletes the container by name.
    m_wstrName = wstrName;
    if (plat::CryptAcquireContextW(m_hProv.put(), m_wstrName.c_str(), MS_ENHANCED_PROV_W, PROV_RSA_FULL, 0)) {
      return true;
    }
    return plat::CryptAcquireContextW(m_hProv.put(), m_wstrName.c_str(), MS_ENHANCED_PROV_W, PROV_RSA_FULL,
                                      CRYPT_NEWKEYSET) != plat::FALSE_;
  }
  plat::HCRYPTPROV get() const { return m_hProv.get(); }

 private:
  std::u16string m_wstrName;
  plat::UniqueCryptProv m_hProv;
};

}  // namespace

// Decrypts the session key with the private half of the container's exchange key. The opened
// context goes back through hProv and belongs to the caller, even when a later step here fails.
ZUVO_RESULT DecryptSessionKeywithTempKey(const std::u16string& wstrCSPName, const std::u16string& wstrContainerName,
                                         const std::u16string& wstrKeyAlgorithm,
                                         std::span<const plat::BYTE> encryptedSessionKey, plat::UniqueCryptProv& hProv,
                                         SecretBytes& sessionKey) {
  TRACE_FUNCTION("DecryptSessionKeywithTempKey");
  TraceValueW("wstrKeyAlgorithm", wstrKeyAlgorithm.c_str());
  if (!plat::CryptAcquireContextW(hProv.put(), wstrContainerName.c_str(), wstrCSPName.c_str(),
                                  ProviderTypeForName(wstrCSPName), 0)) {
    return WTRACE_FAILURE("RSA CryptAcquireContext", LastErrorToHResult(), "1");
  }
  plat::UniqueCryptKey hExchangeKey;
  // The container must already hold an exchange key pair, the one the envelope was encrypted for;
  // without it the import ends here.
  if (!plat::CryptGetUserKey(hProv.get(), AT_KEYEXCHANGE, hExchangeKey.put())) {
    return WTRACE_FAILURE("CryptGetUserKey", LastErrorToHResult(), "1");
  }
  const auto cbEncrypted = static_cast<plat::DWORD>(encryptedSessionKey.size());
  SecretBytes plain;
  if (WTRACE_FAILS(!plain.Allocate(cbEncrypted), "new memory", E_OUTOFMEMORY, "1")) return E_OUTOFMEMORY;
  // It arrives most significant byte first; the provider reads it the other way.
  for (plat::DWORD i = 0; i < cbEncrypted; ++i) plain.data()[i] = encryptedSessionKey[cbEncrypted - 1 - i];
  // Decryption works in place: the buffer starts at the length of the encrypted data, and the call
  // writes the shorter plain length back through size_ptr.
  if (!plat::CryptDecrypt(hExchangeKey.get(), 0, plat::TRUE_, 0, plain.data(), plain.size_ptr()) ||
      !plain.LengthFits()) {
    return WTRACE_FAILURE("CryptDecrypt", LastErrorToHResult(), "1");
  }
  // A three-key 3DES key is 24 bytes, so of a 32-byte result only the first 24 are kept. Other
  // lengths pass unchanged and are judged when the key is imported.
  if (plain.size() == 32) plain.Truncate(24);
  TraceValueInts("session key length", {static_cast<std::int32_t>(plain.size())});
  // The output is set only on success; after a failure the caller's buffer is as it was.
  sessionKey = std::move(plain);
  return ZUVO_OK;
}

// Makes an RSA key that changes nothing: with exponent 1, m^1 mod n is m again. It generates an
// ordinary key pair, exports it, overwrites the exponents and imports the result. A block
// "encrypted" to this key is therefore just the plain block, which ImportPlainSessionBlob can
// write by hand.
bool CreatePrivateExponentOneKey(plat::HCRYPTPROV hProv, plat::UniqueCryptKey& hExponentOneKey) {
  TRACE_FUNCTION("CreatePrivateExponentOneKey");
  SecretBytes blob;
  {
    // The inner scope ends the generated key's handle before the altered key is imported.
    plat::UniqueCryptKey hGenerated;
    plat::DWORD cbBlob = 0;
    // The key must be exportable for its blob to be read. The first export asks only for the size,
    // the second fills the buffer allocated from it.
    if (!plat::CryptGenKey(hProv, AT_KEYEXCHANGE, CRYPT_EXPORTABLE, hGenerated.put()) ||
        !plat::CryptExportKey(hGenerated.get(), 0, PRIVATEKEYBLOB, 0, nullptr, &cbBlob) || !blob.Allocate(cbBlob) ||
        !plat::CryptExportKey(hGenerated.get(), 0, PRIVATEKEYBLOB, 0, blob.data(), blob.size_ptr()) ||
        !blob.LengthFits()) {
      TraceLastError("CreatePrivateExponentOneKey last error");
      return false;
    }
  }
  if (blob.size() < kBlobHeaderSize) return false;
  // Offset 12 is the bit length in RSAPUBKEY, after the 8-byte header and the 4-byte magic; the
  // size check above makes it readable.
  const BlobLayout layout{GetLE32(blob.data() + 12)};
  // Checked before any write, because the offsets used below come from the blob's own length
  // field.
  if (layout.L % 16 != 0 || layout.L == 0 || layout.Size() > blob.size()) return false;
  plat::BYTE* pb = blob.data();
  // Offset 16 holds the public exponent.
  PutLE32(pb + 16, 1);
  // exponent1, exponent2 and privateExponent become the value 1.
  for (auto [offset, size] : {std::pair{layout.Exponent1(), layout.L / 16}, std::pair{layout.Exponent2(), layout.L / 16},
                              std::pair{layout.PrivateExponent(), layout.L / 8}}) {
    // Little-endian, so the value 1 is a first byte of 1 followed by zeros. Both prime exponents
    // are changed along with the private one, since a provider may compute with the primes
    // instead.
    std::memset(pb + offset, 0, size);
    pb[offset] = 1;
  }
  if (!plat::CryptImportKey(hProv, blob.data(), blob.size(), 0, 0, hExponentOneKey.put())) {
    TraceLastError("CreatePrivateExponentOneKey last error");
    return false;
  }
  return true;
}

// Imports a raw session key by building the SIMPLEBLOB that an RSA encryption to the exponent-one
// key would give. Before that it checks that the provider knows the algorithm, that its keys are
// long enough, and that the padded key fits the modulus. hExponentOneKey must come from
// CreatePrivateExponentOneKey in the same context; with an ordinary key the block would be
// decrypted to noise.
bool ImportPlainSessionBlob(plat::HCRYPTPROV hProv, plat::HCRYPTKEY hExponentOneKey, plat::ALG_ID algSessionKey,
                            std::span<const plat::BYTE> sessionKey, plat::UniqueCryptKey& hSessionKey) {
  TRACE_FUNCTION("ImportPlainSessionBlob");
  const auto k = static_cast<plat::DWORD>(sessionKey.size());
  auto fail = [] {
    TraceLastError("ImportPlainSessionBlob last error");
    return false;
  };
  // The provider must know the algorithm, with keys long enough for this one.
  for (plat::DWORD dwFlags = CRYPT_FIRST;; dwFlags = 0) {
    plat::PROV_ENUMALGS_EX record{};
    plat::DWORD cbRecord = sizeof record;
    // CRYPT_FIRST starts the list and 0 moves on. The call also fails at the end of the list, so
    // an unknown algorithm leaves the loop here with false.
    if (!plat::CryptGetProvParam(hProv, PP_ENUMALGS_EX, reinterpret_cast<plat::BYTE*>(&record), &cbRecord, dwFlags)) {
      return fail();
    }
    if (record.aiAlgid == algSessionKey) break;
  }
  plat::DWORD dwSessionBits = 0;
  {
    // A probe key, generated only to read the provider's default length for this algorithm, and
    // gone at the end of the scope.
    plat::UniqueCryptKey hProbe;
    plat::DWORD cb = sizeof dwSessionBits;
    if (!plat::CryptGenKey(hProv, algSessionKey, 0, hProbe.put()) ||
        !plat::CryptGetKeyParam(hProbe.get(), KP_KEYLEN, reinterpret_cast<plat::BYTE*>(&dwSessionBits), &cb, 0)) {
      return fail();
    }
  }
  // k is in bytes: a 24-byte key needs at least 192 bits.
  if (dwSessionBits < 8 * k) return fail();
  plat::ALG_ID algExponentOne = 0;
  plat::DWORD dwExponentOneBits = 0;
  plat::DWORD cbAlg = sizeof algExponentOne;
  plat::DWORD cbBits = sizeof dwExponentOneBits;
  if (!plat::CryptGetKeyParam(hExponentOneKey, KP_ALGID, reinterpret_cast<plat::BYTE*>(&algExponentOne), &cbAlg, 0) ||
      !plat::CryptGetKeyParam(hExponentOneKey, KP_KEYLEN, reinterpret_cast<plat::BYTE*>(&dwExponentOneBits), &cbBits,
                              0)) {
    return fail();
  }
  // The modulus length in bytes, which is also the length of the padded block. With 1024 bits n is
  // 128, and a 24-byte key needs 24 + 11 = 35 of them.
  const plat::DWORD n = dwExponentOneBits / 8;
  if (n < k + kPkcs1Overhead) return fail();

  SecretBytes blob;
  if (!blob.Allocate(kSimpleBlobHeaderSize + n)) return fail();
  plat::BYTE* pb = blob.data();
  WriteBlobHeader(pb, SIMPLEBLOB, algSessionKey);
  // The field after the header names the algorithm of the key that wraps this one, so it comes
  // from the exponent-one key and not from the session key.
  PutLE32(pb + 8, algExponentOne);
  // PKCS#1 type 2, least significant byte first: key, 00, padding, 02, 00.
  for (plat::DWORD i = 0; i < k; ++i) pb[kSimpleBlobHeaderSize + i] = sessionKey[k - 1 - i];
  // The zero that separates key and padding.
  pb[kSimpleBlobHeaderSize + k] = 0;
  plat::BYTE* pbPadding = pb + kSimpleBlobHeaderSize + k + 1;
  // What remains after the key, the separator and the two closing bytes: 128 - 24 - 3 = 101. The
  // check on n guarantees at least 8.
  const plat::DWORD cbPadding = n - k - 3;
  if (!plat::CryptGenRandom(hProv, cbPadding, pbPadding)) return fail();
  for (plat::DWORD i = 0; i < cbPadding; ++i) {
    // A zero inside the padding would be taken for the separator and cut the key at the wrong
    // place.
    if (pbPadding[i] == 0) pbPadding[i] = 1;
  }
  // In the reversed block the leading 00 02 stand at the end: for n = 128 they are bytes 139 and
  // 138 of a 140-byte blob.
  pb[kSimpleBlobHeaderSize + n - 2] = 2;
  pb[kSimpleBlobHeaderSize + n - 1] = 0;
  // The provider applies the private exponent 1, gets the block back unchanged, strips the padding
  // and keeps the session key.
  if (!plat::CryptImportKey(hProv, pb, blob.size(), hExponentOneKey, CRYPT_EXPORTABLE, hSessionKey.put())) {
    return fail();
  }
  return true;
}

// Decrypts the private key inside a temporary container with a fresh GUID name, so the customer's
// container is not touched by the exponent-one key. The result is the DER text of the key, still
// to be decoded.
ZUVO_RESULT DecryptPrivateKeywithSessionKey(plat::ALG_ID algSessionKey, std::span<const plat::BYTE> sessionKey,
                                            std::span<const plat::BYTE> encryptedPrivateKey, SecretBytes& privateKey) {
  TRACE_FUNCTION("DecryptPrivateKeywithSessionKey");
  std::u16string wstrContainer;
  if (ZUVO_RESULT hr = CreateGUIDStr(wstrContainer);
      WTRACE_FAILS(hr != ZUVO_OK, "CreateGUIDStr", hr, "FAILED(hResult)")) {
    return hr;
  }
  ThrowAwayContainer container;
  if (!container.Open(wstrContainer)) {
    return WTRACE_FAILURE("CryptAcquireContext", LastErrorToHResult(), "FALSE == bResult");
  }
  // Declared after the container: destroyed before it is deleted.
  plat::UniqueCryptKey hExponentOneKey;
  plat::UniqueCryptKey hSessionKey;
  if (WTRACE_FAILS(!CreatePrivateExponentOneKey(container.get(), hExponentOneKey), "CreatePrivateExponentOneKey",
                   ZUVO_E_IMPORT_ENCRYPT_CERT, "FALSE == bResult")) {
    return ZUVO_E_IMPORT_ENCRYPT_CERT;
  }
  if (WTRACE_FAILS(
          !ImportPlainSessionBlob(container.get(), hExponentOneKey.get(), algSessionKey, sessionKey, hSessionKey),
          "ImportPlainSessionBlob", ZUVO_E_IMPORT_ENCRYPT_CERT, "FALSE == bResult")) {
    return ZUVO_E_IMPORT_ENCRYPT_CERT;
  }
  // The provider's default is CBC, under which every block after the first would come out wrong,
  // so the mode must be set before decrypting.
  const plat::DWORD dwMode = CRYPT_MODE_ECB;
  if (!plat::CryptSetKeyParam(hSessionKey.get(), KP_MODE, reinterpret_cast<const plat::BYTE*>(&dwMode), 0)) {
    return WTRACE_FAILURE("CryptSetKeyParam", LastErrorToHResult(), "FALSE == bResult");
  }
  SecretBytes plain;
  if (WTRACE_FAILS(!plain.Allocate(static_cast<plat::DWORD>(encryptedPrivateKey.size())), "new memory", E_OUTOFMEMORY,
                   "pPrivateKey == NULL")) {
    return E_OUTOFMEMORY;
  }
  // CryptDecrypt overwrites its input, so it works on a copy and the envelope stays intact. The
  // guard avoids a memcpy from a possibly null pointer when there is no data.
  if (!encryptedPrivateKey.empty()) std::memcpy(plain.data(), encryptedPrivateKey.data(), encryptedPrivateKey.size());
  // TRUE marks the final block: its padding is checked and removed, and the plain length is
  // written back as the new size.
  if (!plat::CryptDecrypt(hSessionKey.get(), 0, plat::TRUE_, 0, plain.data(), plain.size_ptr()) ||
      !plain.LengthFits()) {
    return WTRACE_FAILURE("CryptDecrypt", LastErrorToHResult(), "FALSE == bResult");
  }
  TraceValueInts("private key length", {static_cast<std::int32_t>(plain.size())});
  privateKey = std::move(plain);
  return ZUVO_OK;
}

// Turns the content of a DER INTEGER into a little-endian number. DER puts a 00 in front when the
// top bit is set, and that byte must go or the length would be one too many: 00 C1 02 becomes 02
// C1. The value 0 becomes an empty result.
ZUVO_RESULT CopyPrivateKeyAttribute(std::span<const plat::BYTE> content, SecretBytes& littleEndian) {
  if (!content.empty() && content[0] == 0) content = content.subspan(1);
  SecretBytes out;
  if (!out.Allocate(static_cast<plat::DWORD>(content.size()))) return E_OUTOFMEMORY;
  for (std::size_t i = 0; i < content.size(); ++i) out.data()[i] = content[content.size() - 1 - i];
  littleEndian = std::move(out);
  return ZUVO_OK;
}

// Splits a PKCS#1 RSAPrivateKey into its numbers, each reversed for the blob. If a copy fails,
// parts may be partly filled, so use it only after ZUVO_OK.
ZUVO_RESULT DecodePrivateKey(std::span<const plat::BYTE> privateKeyDer, RSAPrivateKeyParts& parts) {
  TRACE_FUNCTION("DecodePrivateKey");
  std::unique_ptr<ASN1Node> pRoot;
  // Any decoder failure, and a key of fewer than nine elements, is a
  // broken envelope (the decoder's own root code would read as success).
  if (WTRACE_FAILS(privateKeyDer.size() > UINT32_MAX ||
                       DecodeASN1Memory(pRoot, privateKeyDer.data(),
                                        static_cast<std::uint32_t>(privateKeyDer.size())) != ZUVO_OK,
                   "DecodeASN1Memory", ZUVO_E_IMPORT_ENCRYPT_CERT, "TRUE")) {
    return ZUVO_E_IMPORT_ENCRYPT_CERT;
  }
  if (WTRACE_FAILS(pRoot->children.size() < 9, "RSAPrivateKey elements", ZUVO_E_IMPORT_ENCRYPT_CERT,
                   "pRoot->children.size() < 9")) {
    return ZUVO_E_IMPORT_ENCRYPT_CERT;
  }
  // Pairs each child's position with its target. Position 0 is the version, which is not read;
  // children after the ninth are ignored.
  const std::pair<std::size_t, SecretBytes*> elements[] = {
      {1, &parts.modulus}, {3, &parts.privateExponent}, {4, &parts.prime1},      {5, &parts.prime2},
      {6, &parts.exponent1}, {7, &parts.exponent2},     {8, &parts.coefficient}, {2, &parts.publicExponent}};
  for (auto [index, target] : elements) {
    const ASN1Node& node = *pRoot->children[index];
    if (ZUVO_RESULT hr = CopyPrivateKeyAttribute({node.Content(), node.dwContentLength}, *target);
        WTRACE_FAILS(hr != ZUVO_OK, "CopyPrivateKeyAttribute", hr, "FAILED(hResult)")) {
      return hr;
    }
  }
  return ZUVO_OK;
}

// Rebuilds the DER key as the PRIVATEKEYBLOB that CryptImportKey takes. nKeyLength fixes the
// layout, and the decoded numbers must agree with it, so a 2048-bit key announced as 1024 is
// refused instead of being cut.
ZUVO_RESULT getMicrosoftSoftPkcs1PrivateKeyBlob_RSA(std::span<const plat::BYTE> privateKeyDer, plat::LONG nKeyLength,
                                                    SecretBytes& blob) {
  TRACE_FUNCTION("getMicrosoftSoftPkcs1PrivateKeyBlob_RSA");
  RSAPrivateKeyParts parts;
  if (ZUVO_RESULT hr = DecodePrivateKey(privateKeyDer, parts);
      WTRACE_FAILS(hr != ZUVO_OK, "getMicrosoftSoftPkcs1PrivateKeyBlob_RSA-DecodePrivateKey", hr, "FAILED(hResult)")) {
    return hr;
  }
  // A key length the blob cannot describe fails like a mismatch.
  if (WTRACE_FAILS(nKeyLength <= 0 || nKeyLength > kLargestKeyLength || nKeyLength % 16 != 0,
                   "PKCS1 RSA private key length", ZUVO_E_IMPORT_ENCRYPT_CERT, "TRUE")) {
    return ZUVO_E_IMPORT_ENCRYPT_CERT;
  }
  const BlobLayout layout{static_cast<plat::DWORD>(nKeyLength)};
  SecretBytes out;
  if (WTRACE_FAILS(!out.Allocate(layout.Size()), "new memory", E_OUTOFMEMORY, "TRUE")) return E_OUTOFMEMORY;
  // The field sizes in bytes, 128 and 64 for a 1024-bit key. The checks against them keep each
  // copy below inside its own field.
  const plat::DWORD L8 = layout.L / 8;
  const plat::DWORD L16 = layout.L / 16;
  // The modulus and the primes give the key its length. The other integers
  // are smaller numbers that are shorter now and then (privateExponent in
  // about one key of 200): they fill their fields from the low end.
  const bool bLengthsMatch = parts.modulus.size() == L8 && parts.prime1.size() == L16 && parts.prime2.size() == L16 &&
                             parts.privateExponent.size() <= L8 && parts.exponent1.size() <= L16 &&
                             parts.exponent2.size() <= L16 && parts.coefficient.size() <= L16 &&
                             parts.publicExponent.size() >= 1 && parts.publicExponent.size() <= 4;
  if (WTRACE_FAILS(!bLengthsMatch, "PKCS1 RSA private key length", ZUVO_E_IMPORT_ENCRYPT_CERT, "TRUE")) {
    return ZUVO_E_IMPORT_ENCRYPT_CERT;
  }
  plat::BYTE* pb = out.data();
  // CALG_RSA_KEYX makes it an exchange key, matching the AT_KEYEXCHANGE under which the
  // certificate is registered later.
  WriteBlobHeader(pb, PRIVATEKEYBLOB, CALG_RSA_KEYX);
  PutLE32(pb + 8, RSA2_MAGIC);
  PutLE32(pb + 12, layout.L);
  // The key's own public exponent, so that the public half matches the certificate.
  std::memcpy(pb + 16, parts.publicExponent.data(), parts.publicExponent.size());
  // The blob is zero-filled: a shorter integer keeps zero high octets.
  for (auto [offset, part] : {std::pair{layout.Modulus(), &parts.modulus}, std::pair{layout.Prime1(), &parts.prime1},
                              std::pair{layout.Prime2(), &parts.prime2}, std::pair{layout.Exponent1(), &parts.exponent1},
                              std::pair{layout.Exponent2(), &parts.exponent2},
                              std::pair{layout.Coefficient(), &parts.coefficient},
                              std::pair{layout.PrivateExponent(), &parts.privateExponent}}) {
    if (part->size() != 0) std::memcpy(pb + offset, part->data(), part->size());
  }
  // Handed over only when complete, so no half-built blob reaches the caller.
  blob = std::move(out);
  return ZUVO_OK;
}

// Last step of the software path: builds the blob, imports it into the open context and stores the
// certificate. The blob is the same for every provider; only the place of the certificate differs.
// The flags go to CryptImportKey unchanged.
ZUVO_RESULT ImportEncryptCert_RSA(const std::u16string& wstrContainerName, std::span<const plat::BYTE> certDer,
                                  const std::u16string& wstrCSPName, plat::HCRYPTPROV hProv, plat::LONG nKeyLength,
                                  std::span<const plat::BYTE> privateKeyDer, plat::DWORD nEncryptCertPrivateKeyFlags) {
  TRACE_FUNCTION("ImportEncryptCert_RSA");
  SecretBytes blob;
  if (ZUVO_RESULT hr = getMicrosoftSoftPkcs1PrivateKeyBlob_RSA(privateKeyDer, nKeyLength, blob);
      WTRACE_FAILS(hr != ZUVO_OK, "getMicrosoftSoftPkcs1PrivateKeyBlob_RSA", hr, "FAILED(hResult)")) {
    return hr;
  }
  // Other providers keep the certificate with the key itself, so both go through the shared
  // hand-over and the system store is not used.
  if (!IsMicrosoftProvider(wstrCSPName)) {
    return HandOverKeyAndCertificate(
        traceScope_, hProv, blob.view(), nEncryptCertPrivateKeyFlags, certDer,
        {u"non-Microsoft's CSP: CryptImportKey", u"non-Microsoft's CSP: CryptSetKeyParam", u"FALSE == bResult"});
  }
  plat::UniqueCryptKey hKey;
  if (!plat::CryptImportKey(hProv, blob.data(), blob.size(), 0, nEncryptCertPrivateKeyFlags, hKey.put())) {
    return WTRACE_FAILURE("Microsoft CSP: CryptImportKey", LastErrorToHResult(), "FALSE == bResult");
  }
  // The certificate follows the key, so a failed import adds nothing to the store. If this step
  // fails instead, the imported key stays in the container.
  if (ZUVO_RESULT hr =
          AddCertificateToSystemStore(wstrCSPName, hProv, certDer.data(), static_cast<plat::DWORD>(certDer.size()),
                                      AT_KEYEXCHANGE, wstrContainerName);
      WTRACE_STEP(hr != ZUVO_OK, "AddCertificateToSystemStore", hr, "FAILED(hResult)")) {
    return hr;
  }
  return ZUVO_OK;
}
