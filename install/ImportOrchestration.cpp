/*
 * Imports an encryption certificate and its enveloped private key by choosing between two routes
 * and running the chosen one as a chain of steps. Both routes first decode the certificate, then
 * split the envelope, then need a provider context for the customer's container. One route
 * decrypts the session key, uses it to decrypt the private key and imports the plain result; the
 * other passes the still encrypted pieces to provider-specific import functions. Each step works
 * on the output of the one before, so the first failure ends the chain and its code goes back to
 * the caller.
 */
#include "install/ImportOrchestration.h"

#include "install/EnvelopeParsing.h"
#include "install/PrivateKeyImport.h"
#include "install/SigningCertInstallation.h"
#include "install/VendorHandOver.h"
#include "platform/Crypt.h"
#include "trace/Trace.h"

namespace {

// In bits, compared with the page's nKeyLength as it was passed in; the certificate is not
// consulted for it.
constexpr plat::LONG kSoftwareKeyLength = 1024;

bool AnyEmpty(const std::u16string& a, const std::u16string& b, const std::u16string& c, const std::u16string& d,
              const std::u16string& e) {
  return a.empty() || b.empty() || c.empty() || d.empty() || e.empty();
}

}  // namespace

// The algorithm is tested first, so a non-RSA key never takes this path, whatever its provider or
// length. With RSA, a Microsoft provider qualifies at 2048 bits too, while another provider
// qualifies at 1024 and not at 2048.
bool TakesSoftwarePath(const std::u16string& wstrCSPName, const std::u16string& wstrKeyAlgorithm,
                       plat::LONG nKeyLength) {
  return IsRSAAlgorithm(wstrKeyAlgorithm) && (IsMicrosoftProvider(wstrCSPName) || nKeyLength == kSoftwareKeyLength);
}

// Checks that no text is empty, then hands over to one of the two routes. Note the argument order:
// the two route functions take the same strings in different positions, and since they are all
// std::u16string the compiler cannot catch a swap.
ZUVO_RESULT ImportEncryptCertEx(const std::u16string& wstrCSPName, const std::u16string& wstrContainerName,
                                const std::u16string& wstrKeyAlgorithm, const std::u16string& wstrEncryptedPrivateKeyData,
                                const std::u16string& wstrEncryptePublicCert, plat::LONG nKeyLength,
                                plat::DWORD nEncryptCertPrivateKeyFlags) {
  TRACE_FUNCTION("ImportEncryptCertEx");
  TraceValueW("wstrCSPName", wstrCSPName.c_str());
  TraceValueW("wstrContainerName", wstrContainerName.c_str());
  TraceValueW("wstrKeyAlgorithm", wstrKeyAlgorithm.c_str());
  TraceValueW("wstrEncryptedPrivateKeyData", wstrEncryptedPrivateKeyData.c_str());
  TraceValueW("wstrEncryptePublicCert", wstrEncryptePublicCert.c_str());
  TraceValueInts("nKeyLength, nEncryptCertPrivateKeyFlags",
                 {nKeyLength, static_cast<std::int32_t>(nEncryptCertPrivateKeyFlags)});
  if (WTRACE_FAILS(
          AnyEmpty(wstrEncryptedPrivateKeyData, wstrEncryptePublicCert, wstrCSPName, wstrContainerName,
                   wstrKeyAlgorithm),
          "Invalid parameter.", E_INVALIDARG,
          "(wstrEncryptedPrivateKeyData == L\"\" || wstrEncryptePublicCert == L\"\" || wstrCSPName == L\"\" || "
          "wstrContainerName == L\"\" || wstrKeyAlgorithm == L\"\")")) {
    return E_INVALIDARG;
  }
  if (TakesSoftwarePath(wstrCSPName, wstrKeyAlgorithm, nKeyLength)) {
    ZUVO_RESULT hr = ImportEncryptCert(wstrCSPName, wstrContainerName, wstrEncryptedPrivateKeyData,
                                       wstrEncryptePublicCert, wstrKeyAlgorithm, nKeyLength,
                                       nEncryptCertPrivateKeyFlags);
    // Only a negative code counts as a failure at this level, whereas the steps inside the routes
    // compare with ZUVO_OK.
    if (WTRACE_STEP(hr < 0, "ImportEncryptCertEx-ImportEncryptCert", hr, "FAILED(hResult)")) return hr;
  } else {
    ZUVO_RESULT hr = ImportEncryptCertByEncryptedFormat(wstrEncryptePublicCert, wstrCSPName,
                                                        wstrEncryptedPrivateKeyData, wstrContainerName,
                                                        wstrKeyAlgorithm, nKeyLength, nEncryptCertPrivateKeyFlags);
    if (WTRACE_STEP(hr < 0, "ImportEncryptCertByEncryptedFormat", hr, "FAILED(hResult)")) return hr;
  }
  return ZUVO_OK;
}

// The software path. The private key exists in plain form between DecryptPrivateKeywithSessionKey
// and the end of this function, held in a SecretBytes. It does no check for empty texts itself;
// ImportEncryptCertEx has done that before calling.
ZUVO_RESULT ImportEncryptCert(const std::u16string& wstrCSPName, const std::u16string& wstrContainerName,
                              const std::u16string& wstrEncryptedPrivateKeyData, const std::u16string& wstrEncryptePublicCert,
                              const std::u16string& wstrKeyAlgorithm, plat::LONG nKeyLength,
                              plat::DWORD nEncryptCertPrivateKeyFlags) {
  TRACE_FUNCTION("ImportEncryptCert");
  // A working copy, because the parser strips commas in place and the parameter is const.
  std::u16string wstrCert = wstrEncryptePublicCert;
  OwnedBytes certDer;
  if (ZUVO_RESULT hr = ParseEncryptCertPublicKeyCert(wstrCert, certDer);
      WTRACE_FAILS(hr != ZUVO_OK, "ParseEncryptCertPublicKeyCert", hr, "FAILED(hResult)")) {
    return hr;
  }
  EnvelopeParts envelope;
  // The basic reader accepts 3DES only, so a success here means there is a session key for the
  // next step to decrypt.
  if (ZUVO_RESULT hr = ParseEncryptCertPrivateKeyData(wstrEncryptedPrivateKeyData, envelope);
      WTRACE_FAILS(hr != ZUVO_OK, "ParseEncryptCertPrivateKeyData", hr, "FAILED(hResult)")) {
    return hr;
  }
  // The customer's context is released after the import, on every path.
  plat::UniqueCryptProv hProv;
  SecretBytes sessionKey;
  // Besides the session key this yields hProv, the open context of the customer's container, which
  // the final import uses again.
  if (ZUVO_RESULT hr = DecryptSessionKeywithTempKey(wstrCSPName, wstrContainerName, wstrKeyAlgorithm,
                                                    envelope.encryptedSessionKey.view(), hProv, sessionKey);
      WTRACE_FAILS(hr != ZUVO_OK, "DecryptSessionKeywithTempKey", hr, "FAILED(hResult)")) {
    return hr;
  }
  SecretBytes privateKey;
  if (ZUVO_RESULT hr = DecryptPrivateKeywithSessionKey(envelope.algSessionKey, sessionKey.view(),
                                                       envelope.encryptedPrivateKey.view(), privateKey);
      WTRACE_FAILS(hr != ZUVO_OK, "DecryptPrivateKeywithSessionKey", hr, "FAILED(hResult)")) {
    return hr;
  }
  // The session key has done its work once the private key is plain, so it is dropped before the
  // import rather than at the end of the function.
  sessionKey.Reset();
  if (ZUVO_RESULT hr = ImportEncryptCert_RSA(wstrContainerName, certDer.view(), wstrCSPName, hProv.get(), nKeyLength,
                                             privateKey.view(), nEncryptCertPrivateKeyFlags);
      WTRACE_STEP(hr != ZUVO_OK, "ImportEncryptCert_RSA", hr, "FAILED(hResult)")) {
    return hr;
  }
  return ZUVO_OK;
}

// The vendor path. It never sees the plain keys: the envelope's two payloads go on as they were
// decoded.
ZUVO_RESULT ImportEncryptCertByEncryptedFormat(const std::u16string& wstrEncryptPublicCert,
                                               const std::u16string& wstrCSPName,
                                               const std::u16string& wstrEncryptedPrivateKeyData,
                                               const std::u16string& wstrContainerName,
                                               const std::u16string& wstrKeyAlgorithm, plat::LONG nKeyLength,
                                               plat::DWORD nEncryptCertPrivateKeyFlags) {
  TRACE_FUNCTION("ImportEncryptCertByEncryptedFormat");
  // The same test as in ImportEncryptCertEx, repeated because this function is declared in the
  // header and can be called directly.
  if (WTRACE_FAILS(AnyEmpty(wstrEncryptedPrivateKeyData, wstrEncryptPublicCert, wstrCSPName, wstrContainerName,
                            wstrKeyAlgorithm),
                   "Invalid parameter.", E_INVALIDARG,
                   "(wstrEncryptedPrivateKeyData == L\"\" || wstrEncryptPublicCert == L\"\" || wstrCSPName == L\"\" || "
                   "wstrContainerName == L\"\" || wstrKeyAlgorithm == L\"\")")) {
    return E_INVALIDARG;
  }
  std::u16string wstrCert = wstrEncryptPublicCert;
  OwnedBytes certDer;
  if (ZUVO_RESULT hr = ParseEncryptCertPublicKeyCert(wstrCert, certDer);
      WTRACE_FAILS(hr != ZUVO_OK, "ParseEncryptCertPublicKeyCert", hr, "FAILED(hResult)")) {
    return hr;
  }
  EnvelopeParts envelope;
  // The extended reader also accepts an envelope without a session key; encryptedSessionKey is
  // then empty, and that is not an error here.
  if (ZUVO_RESULT hr = ParseEncryptCertPrivateKeyDataEx(wstrEncryptedPrivateKeyData, envelope);
      WTRACE_FAILS(hr != ZUVO_OK, "ParseEncryptCertPrivateKeyDataEx", hr, "FAILED(hResult)")) {
    return hr;
  }
  TraceValueInts("encrypted session key, private key lengths",
                 {static_cast<std::int32_t>(envelope.encryptedSessionKey.cb),
                  static_cast<std::int32_t>(envelope.encryptedPrivateKey.cb)});
  plat::UniqueCryptProv hProv;
  // Opened before the algorithm is looked at, since both branches below import through this
  // context. It stays open until the function returns.
  if (ZUVO_RESULT hr = GetCSPHandleofTempPublickey(wstrCSPName, wstrContainerName, wstrKeyAlgorithm, hProv);
      WTRACE_FAILS(hr != ZUVO_OK, "GetCSPHandleofTempPublickey", hr, "FAILED(hResult)")) {
    return hr;
  }
  // Every algorithm other than RSA falls through to the SM2 import, so a further algorithm would
  // need its own branch before that call.
  if (IsRSAAlgorithm(wstrKeyAlgorithm)) {
    if (ZUVO_RESULT hr = ImportEncryptCertEx_RSA(certDer.view(), envelope.encryptedPrivateKey.view(),
                                                 envelope.encryptedSessionKey.view(), wstrCSPName, hProv.get(),
                                                 nKeyLength, nEncryptCertPrivateKeyFlags);
        WTRACE_STEP(hr != ZUVO_OK, "ImportEncryptCertEx_RSA", hr, "FAILED(hResult)")) {
      return hr;
    }
    return ZUVO_OK;
  }
  // Unlike the RSA call, this one receives neither the separate session key nor the key length.
  if (ZUVO_RESULT hr = ImportEncryptCertEx_SM2WithRetries(certDer.view(), envelope.encryptedPrivateKey.view(),
                                                          hProv.get(), nEncryptCertPrivateKeyFlags);
      WTRACE_STEP(hr != ZUVO_OK, "ImportEncryptCertEx_SM2", hr, "FAILED(hResult)")) {
    return hr;
  }
  return ZUVO_OK;
}
