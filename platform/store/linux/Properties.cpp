// Certificate properties: the key-provider property, kept with the
// certificate in its store, and the SHA-1 thumbprint, worked out on demand.
#include <cstring>

#include "platform/CertStoreConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/crypto/provider/OutBuffer.h"
#include "platform/store/linux/KeyProvInfo.h"
#include "platform/store/linux/Store.h"

namespace plat {
namespace store_impl {
namespace {

BOOL SizeThenValue(std::size_t size, void* pvData, DWORD* pcbData, const auto& write) {
  if (BOOL answer = FALSE_; !crypto_provider::ReserveOut(size, pvData, pcbData, &answer)) return answer;
  write(static_cast<BYTE*>(pvData));
  return TRUE_;
}

}  // namespace

DWORD ReadKeyProvInfo(const CERT_CONTEXT* pCertContext, KeyProvInfo* info) {
  Bytes stored;
  const ContextState* state = StateOf(pCertContext);
  if (state->replacedProperties) return static_cast<DWORD>(CRYPT_E_NOT_FOUND);
  if (DWORD err = pCertContext->hCertStore->backend->ReadProperty(state->id, CERT_KEY_PROV_INFO_PROP_ID, &stored)) {
    return err;
  }
  return Parse(stored, info) ? 0 : static_cast<DWORD>(CRYPT_E_NOT_FOUND);
}

}  // namespace store_impl

using namespace store_impl;

BOOL CertSetCertificateContextProperty(const CERT_CONTEXT* pCertContext, DWORD dwPropId, DWORD /*dwFlags*/,
                                       const void* pvData) {
  if (pCertContext == nullptr || dwPropId != CERT_KEY_PROV_INFO_PROP_ID) {
    return Fail(static_cast<DWORD>(E_INVALIDARG), FALSE_);
  }
  HCERTSTORE store = pCertContext->hCertStore;
  if (store->readOnly) return Fail(static_cast<DWORD>(E_ACCESSDENIED), FALSE_);
  Bytes value;
  if (pvData != nullptr) value = Serialize(FromPlatform(*static_cast<const CRYPT_KEY_PROV_INFO*>(pvData)));
  ContextState* state = StateOf(pCertContext);
  DWORD err = store->backend->WriteProperty(state->id, dwPropId, pvData != nullptr ? &value : nullptr,
                                            state->replacedProperties);
  if (err != 0) return Fail(err, FALSE_);
  state->replacedProperties = false;
  return TRUE_;
}

BOOL CertGetCertificateContextProperty(const CERT_CONTEXT* pCertContext, DWORD dwPropId, void* pvData, DWORD* pcbData) {
  if (pCertContext == nullptr || pcbData == nullptr) return Fail(static_cast<DWORD>(E_INVALIDARG), FALSE_);
  if (dwPropId == CERT_SHA1_HASH_PROP_ID) {
    // The thumbprint comes from the certificate itself, so it is available without any stored
    // property.
    const Thumbprint& sha1 = StateOf(pCertContext)->certificate->Sha1();
    return SizeThenValue(sha1.size(), pvData, pcbData, [&](BYTE* out) { std::memcpy(out, sha1.data(), sha1.size()); });
  }
  if (dwPropId != CERT_KEY_PROV_INFO_PROP_ID) return Fail(static_cast<DWORD>(CRYPT_E_NOT_FOUND), FALSE_);
  KeyProvInfo info;
  if (DWORD err = ReadKeyProvInfo(pCertContext, &info)) return Fail(err, FALSE_);
  // Flatten runs once for the size and again to write. The result points into pvData itself, so a
  // caller that copies the buffer elsewhere still has pointers into the old one.
  return SizeThenValue(Flatten(info, nullptr), pvData, pcbData, [&](BYTE* out) { Flatten(info, out); });
}

}  // namespace plat
