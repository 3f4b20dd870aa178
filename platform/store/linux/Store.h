#pragma once
// The objects behind store handles and certificate contexts. Both are
// reference counted as the platform's are: a context keeps its store alive,
// so contexts stay usable after CertCloseStore.
#include <atomic>
#include <memory>

#include "platform/CertStore.h"
#include "platform/LastError.h"
#include "platform/store/linux/Backend.h"

struct plat::CertStoreOpaque {
  std::atomic<long> references{1};
  std::unique_ptr<store_impl::StoreBackend> backend;
  bool readOnly = false;
  HCRYPTPROV provider = 0;  // released with the store (opened without CERT_STORE_NO_CRYPT_RELEASE_FLAG)
};

namespace plat::store_impl {

void AddStoreReference(HCERTSTORE store);
void ReleaseStore(HCERTSTORE store);

struct ContextState;

// What a context pointer points to: the platform's structure first, so the
// block is found again from the pointer handed out.
struct ContextBlock {
  CERT_CONTEXT context;
  ContextState* state;
};

struct ContextState {
  ContextBlock block{};
  std::atomic<long> references{1};
  EntryId id = 0;  // the entry within block.context.hCertStore
  std::shared_ptr<ParsedCertificate> certificate;
  // Added over an entry with CERT_STORE_ADD_REPLACE_EXISTING: the entry's
  // stored properties are the replaced certificate's, which this context
  // does not show. They go in the same change as its first property write,
  // or at its last release without one, so that a process killed between
  // the add and the write leaves the old binding, not none.
  std::atomic<bool> replacedProperties{false};
};

ContextState* StateOf(const CERT_CONTEXT* pCertContext);

// A new context (one reference) for a stored entry; it holds a reference on the store.
DWORD NewContext(HCERTSTORE store, const StoredCertificate& entry, const CERT_CONTEXT** ppContext);

// Sets the thread's last error and returns the given failure value.
template <class T>
T Fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}

}  // namespace plat::store_impl
