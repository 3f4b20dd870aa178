// Store handles and certificate contexts.
#include "platform/store/linux/Store.h"

#include <openssl/pkcs7.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>

#include "platform/CertStoreConstants.h"
#include "platform/Crypt.h"
#include "platform/ErrorCodes.h"

namespace plat {
namespace store_impl {
namespace {

constexpr DWORD kContextEncoding = X509_ASN_ENCODING;

using Pkcs7Ptr = std::unique_ptr<PKCS7, OsslFree<PKCS7_free>>;

// Works on its own copy and shifts only a to z, so "Root" becomes "ROOT" (r is 114, R is 82) while
// accented letters and digits stay as they are.
std::u16string UpperAscii(std::u16string text) {
  for (auto& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return text;
}

DWORD OpenSystemStore(DWORD dwFlags, const void* pvPara, CertStoreOpaque* store) {
  const auto* name = static_cast<const char16_t*>(pvPara);
  if (name == nullptr || *name == 0) return static_cast<DWORD>(E_INVALIDARG);
  DWORD location = dwFlags & CERT_SYSTEM_STORE_LOCATION_MASK;
  if (location != CERT_SYSTEM_STORE_CURRENT_USER && location != CERT_SYSTEM_STORE_LOCAL_MACHINE) {
    return static_cast<DWORD>(E_INVALIDARG);
  }
  bool machine = location == CERT_SYSTEM_STORE_LOCAL_MACHINE;
  std::u16string storeName = UpperAscii(name);
  if (storeName == u"ROOT") {
    store->backend = machine ? NewRegistryRootBackend(true) : NewUserRootBackend();
    return 0;
  }
  // The machine's stores opened for changes need the rights to change them,
  // as the platform's do; opened read-only, or the user's own, a database
  // that cannot be written is still read.
  bool forChanges = machine && (dwFlags & CERT_STORE_READONLY_FLAG) == 0;
  DWORD err = 0;
  store->backend = NewDatabaseBackend(machine, storeName, forChanges, &err);
  return store->backend ? 0 : err;
}

// The certificates of a DER PKCS#7 signed-data bundle, in bundle order.
DWORD OpenPkcs7Store(const void* pvPara, CertStoreOpaque* store) {
  const auto* blob = static_cast<const CRYPT_DATA_BLOB*>(pvPara);
  if (blob == nullptr || blob->pbData == nullptr || blob->cbData == 0) return static_cast<DWORD>(E_INVALIDARG);
  const unsigned char* p = blob->pbData;
  Pkcs7Ptr bundle(d2i_PKCS7(nullptr, &p, static_cast<long>(blob->cbData)));
  if (!bundle || !PKCS7_type_is_signed(bundle.get())) return static_cast<DWORD>(CRYPT_E_ASN1_BADTAG);
  store->backend = NewMemoryBackend();
  STACK_OF(X509)* certs = bundle->d.sign == nullptr ? nullptr : bundle->d.sign->cert;
  for (int i = 0; i < sk_X509_num(certs); ++i) {
    unsigned char* der = nullptr;
    int len = i2d_X509(sk_X509_value(certs, i), &der);
    if (len <= 0) return static_cast<DWORD>(CRYPT_E_ASN1_BADTAG);
    OpenSslBytes owner(der);
    std::unique_ptr<ParsedCertificate> cert;
    if (DWORD err = ParseCertificate(der, static_cast<DWORD>(len), &cert)) return err;
    StoredCertificate stored;
    if (DWORD err = store->backend->Add(std::move(cert), {}, CERT_STORE_ADD_ALWAYS, &stored)) return err;
  }
  return 0;
}

}  // namespace

DWORD NewContext(HCERTSTORE store, const StoredCertificate& entry, const CERT_CONTEXT** ppContext) {
  auto state = std::make_unique<ContextState>();
  state->id = entry.id;
  state->certificate = entry.certificate;
  CERT_CONTEXT& c = state->block.context;
  c.dwCertEncodingType = kContextEncoding;
  c.pbCertEncoded = const_cast<BYTE*>(state->certificate->Encoded().data());
  c.cbCertEncoded = static_cast<DWORD>(state->certificate->Encoded().size());
  c.pCertInfo = state->certificate->Info();
  c.hCertStore = store;
  state->block.state = state.get();
  AddStoreReference(store);
  *ppContext = &state.release()->block.context;
  return 0;
}

namespace {

// Adds a parsed certificate with the given properties; the stored context
// goes to *ppContext when asked for.
BOOL AddParsed(HCERTSTORE hCertStore, const std::shared_ptr<ParsedCertificate>& cert, const PropertyMap& properties,
               DWORD dwAddDisposition, const CERT_CONTEXT** ppContext) {
  StoredCertificate stored;
  if (DWORD err = hCertStore->backend->Add(cert, properties, dwAddDisposition, &stored)) return Fail(err, FALSE_);
  if (ppContext != nullptr) NewContext(hCertStore, stored, ppContext);
  return TRUE_;
}

}  // namespace

void AddStoreReference(HCERTSTORE store) { store->references.fetch_add(1); }

// fetch_sub returns the count before the decrement, so 1 means this was the last reference. With
// one handle and two contexts the count is 3, and closing the handle leaves 2 and the store alive.
void ReleaseStore(HCERTSTORE store) {
  if (store->references.fetch_sub(1) != 1) return;
  if (store->provider != 0) CryptReleaseContext(store->provider, 0);
  delete store;
}

// The context is the first member of a standard-layout block, so both share one address and the
// cast is valid. The pointer must be non-null and come from NewContextFor; a CERT_CONTEXT copied
// by a caller has no state behind it.
ContextState* StateOf(const CERT_CONTEXT* pCertContext) {
  static_assert(std::is_standard_layout_v<ContextBlock> && offsetof(ContextBlock, context) == 0);
  return reinterpret_cast<const ContextBlock*>(pCertContext)->state;
}

}  // namespace store_impl

using namespace store_impl;

// Providers are told apart by pointer value, not by comparing text. Until the final release the
// unique_ptr owns the store, so a failed open frees it.
HCERTSTORE CertOpenStore(const char* lpszStoreProvider, DWORD /*dwEncodingType*/, HCRYPTPROV hCryptProv, DWORD dwFlags,
                         const void* pvPara) {
  auto store = std::make_unique<CertStoreOpaque>();
  store->readOnly = (dwFlags & CERT_STORE_READONLY_FLAG) != 0;
  DWORD err = 0;
  if (lpszStoreProvider == CERT_STORE_PROV_SYSTEM_W) {
    err = OpenSystemStore(dwFlags, pvPara, store.get());
  } else if (lpszStoreProvider == CERT_STORE_PROV_PKCS7) {
    err = OpenPkcs7Store(pvPara, store.get());
  } else if (lpszStoreProvider == CERT_STORE_PROV_MEMORY) {
    store->backend = NewMemoryBackend();
  } else {
    err = ERROR_FILE_NOT_FOUND;  // no such store provider
  }
  if (err != 0) return Fail(err, HCERTSTORE{});
  // The provider handle is taken over only once the open has succeeded; after a failure it still
  // belongs to the caller.
  if ((dwFlags & CERT_STORE_NO_CRYPT_RELEASE_FLAG) == 0) store->provider = hCryptProv;
  return store.release();
}

BOOL CertCloseStore(HCERTSTORE hCertStore, DWORD /*dwFlags*/) {
  // Every change was saved when it was made; contexts keep the store alive.
  if (hCertStore != nullptr) ReleaseStore(hCertStore);
  return TRUE_;
}

const CERT_CONTEXT* CertEnumCertificatesInStore(HCERTSTORE hCertStore, const CERT_CONTEXT* pPrevCertContext) {
  EntryId after = pPrevCertContext != nullptr ? StateOf(pPrevCertContext)->id : 0;
  CertFreeCertificateContext(pPrevCertContext);
  if (hCertStore == nullptr) return Fail(static_cast<DWORD>(E_INVALIDARG), static_cast<const CERT_CONTEXT*>(nullptr));
  // Entries that no longer parse are passed over by the backend.
  StoredCertificate entry;
  bool found = false;
  if (DWORD err = hCertStore->backend->Next(after, &entry, &found)) {
    return Fail(err, static_cast<const CERT_CONTEXT*>(nullptr));
  }
  if (!found) return Fail(static_cast<DWORD>(CRYPT_E_NOT_FOUND), static_cast<const CERT_CONTEXT*>(nullptr));
  const CERT_CONTEXT* context = nullptr;
  NewContext(hCertStore, entry, &context);
  return context;
}

const CERT_CONTEXT* CertFindCertificateInStore(HCERTSTORE hCertStore, DWORD /*dwCertEncodingType*/, DWORD dwFindFlags,
                                               DWORD dwFindType, const void* pvFindPara,
                                               const CERT_CONTEXT* pPrevCertContext) {
  const CERT_CONTEXT* none = nullptr;
  EntryId after = pPrevCertContext != nullptr ? StateOf(pPrevCertContext)->id : 0;
  CertFreeCertificateContext(pPrevCertContext);
  if (hCertStore == nullptr || pvFindPara == nullptr || dwFindFlags != 0) {
    return Fail(static_cast<DWORD>(E_INVALIDARG), none);
  }
  FindKey key;
  key.type = dwFindType;
  if (dwFindType == CERT_FIND_SHA1_HASH) {
    const auto* hash = static_cast<const CRYPT_HASH_BLOB*>(pvFindPara);
    if (hash->pbData == nullptr || hash->cbData != key.sha1.size()) return Fail(static_cast<DWORD>(CRYPT_E_NOT_FOUND), none);
    std::copy(hash->pbData, hash->pbData + hash->cbData, key.sha1.begin());
  } else if (dwFindType == CERT_FIND_SUBJECT_NAME) {
    const auto* name = static_cast<const CERT_NAME_BLOB*>(pvFindPara);
    if (name->pbData != nullptr) key.name.assign(name->pbData, name->pbData + name->cbData);
  } else if (dwFindType == CERT_FIND_SUBJECT_CERT) {
    const auto* info = static_cast<const CERT_INFO*>(pvFindPara);
    if (info->Issuer.pbData != nullptr) key.name.assign(info->Issuer.pbData, info->Issuer.pbData + info->Issuer.cbData);
    key.serial = SerialKey(info->SerialNumber);
  } else {
    return Fail(static_cast<DWORD>(E_INVALIDARG), none);
  }
  StoredCertificate entry;
  bool found = false;
  if (DWORD err = hCertStore->backend->Find(key, after, &entry, &found)) return Fail(err, none);
  if (!found) return Fail(static_cast<DWORD>(CRYPT_E_NOT_FOUND), none);
  const CERT_CONTEXT* context = nullptr;
  NewContext(hCertStore, entry, &context);
  return context;
}

// Returns the same pointer with a higher count, so each duplicate needs its own
// CertFreeCertificateContext.
const CERT_CONTEXT* CertDuplicateCertificateContext(const CERT_CONTEXT* pCertContext) {
  if (pCertContext != nullptr) StateOf(pCertContext)->references.fetch_add(1);
  return pCertContext;
}

BOOL CertFreeCertificateContext(const CERT_CONTEXT* pCertContext) {
  if (pCertContext == nullptr) return TRUE_;
  ContextState* state = StateOf(pCertContext);
  if (state->references.fetch_sub(1) == 1) {
    HCERTSTORE store = state->block.context.hCertStore;
    // Best effort: the entry may be gone.
    if (state->replacedProperties) store->backend->WriteProperty(state->id, CERT_KEY_PROV_INFO_PROP_ID, nullptr, true);
    delete state;
    ReleaseStore(store);
  }
  return TRUE_;
}

const CERT_CONTEXT* CertCreateCertificateContext(DWORD dwCertEncodingType, const BYTE* pbCertEncoded,
                                                 DWORD cbCertEncoded) {
  const CERT_CONTEXT* context = nullptr;
  if ((dwCertEncodingType & X509_ASN_ENCODING) == 0) return Fail(static_cast<DWORD>(E_INVALIDARG), context);
  std::unique_ptr<ParsedCertificate> cert;
  if (DWORD err = ParseCertificate(pbCertEncoded, cbCertEncoded, &cert)) return Fail(err, context);
  // Like the platform's, the context lives in a memory store of its own.
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  // The private store's count goes from 1 to 2 when the context is made and back to 1 at the
  // release below, so freeing the context later destroys the store too. If the add fails, that
  // release destroys it at once.
  BOOL added = AddParsed(store, std::move(cert), {}, CERT_STORE_ADD_ALWAYS, &context);
  ReleaseStore(store);
  return added ? context : nullptr;
}

BOOL CertAddEncodedCertificateToStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType, const BYTE* pbCertEncoded,
                                      DWORD cbCertEncoded, DWORD dwAddDisposition, const CERT_CONTEXT** ppCertContext) {
  if (hCertStore == nullptr || (dwCertEncodingType & X509_ASN_ENCODING) == 0) {
    return Fail(static_cast<DWORD>(E_INVALIDARG), FALSE_);
  }
  if (hCertStore->readOnly) return Fail(static_cast<DWORD>(E_ACCESSDENIED), FALSE_);
  std::unique_ptr<ParsedCertificate> cert;
  if (DWORD err = ParseCertificate(pbCertEncoded, cbCertEncoded, &cert)) return Fail(err, FALSE_);
  // A replacement handed back as a context drops the old properties only
  // with the context's first property write (see ContextState).
  bool replacing = dwAddDisposition == CERT_STORE_ADD_REPLACE_EXISTING && ppCertContext != nullptr;
  if (!AddParsed(hCertStore, std::move(cert), {}, replacing ? CERT_STORE_ADD_USE_EXISTING : dwAddDisposition,
                 ppCertContext)) {
    return FALSE_;
  }
  if (replacing) StateOf(*ppCertContext)->replacedProperties = true;
  return TRUE_;
}

BOOL CertAddCertificateContextToStore(HCERTSTORE hCertStore, const CERT_CONTEXT* pCertContext, DWORD dwAddDisposition,
                                      const CERT_CONTEXT** ppStoreContext) {
  if (hCertStore == nullptr || pCertContext == nullptr) return Fail(static_cast<DWORD>(E_INVALIDARG), FALSE_);
  if (hCertStore->readOnly) return Fail(static_cast<DWORD>(E_ACCESSDENIED), FALSE_);
  const ContextState* source = StateOf(pCertContext);
  // The certificate travels with its properties.
  PropertyMap properties;
  if (!source->replacedProperties) {
    if (DWORD err = pCertContext->hCertStore->backend->ReadProperties(source->id, &properties)) {
      return Fail(err, FALSE_);
    }
  }
  return AddParsed(hCertStore, source->certificate, properties, dwAddDisposition, ppStoreContext);
}

BOOL CertDeleteCertificateFromStore(const CERT_CONTEXT* pCertContext) {
  if (pCertContext == nullptr) return Fail(static_cast<DWORD>(E_INVALIDARG), FALSE_);
  HCERTSTORE store = pCertContext->hCertStore;
  // The removal is finished and its result kept before the context is freed, since that may
  // destroy the store. The context is consumed on failure as well, also for a read-only store.
  DWORD err = store->readOnly ? static_cast<DWORD>(E_ACCESSDENIED) : store->backend->Remove(StateOf(pCertContext)->id);
  CertFreeCertificateContext(pCertContext);
  return err == 0 ? TRUE_ : Fail(err, FALSE_);
}

}  // namespace plat
