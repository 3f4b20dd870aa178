#include "platform/crypto/provider/Objects.h"

#include <atomic>

#include "platform/ErrorCodes.h"
#include "platform/crypto/provider/KeyStoreFile.h"

namespace plat::crypto_provider {
namespace {

std::uintptr_t NewHandle() {
  // One sequence for all kinds, so that a handle of one kind is never
  // mistaken for another.
  static std::atomic<std::uintptr_t> next{0x10000};
  return next.fetch_add(4);
}

}  // namespace

ContextObject::~ContextObject() {
  // A context never released still keeps what it made.
  FinishContainer();
  if (store_) store_->ContextClosed();
}

Status ContextObject::FinishContainer() {
  std::lock_guard lock(mutex_);
  if (!unfinished_) return kOk;
  Status status = store_->FinishContainer(provider_.storeId, container_);
  if (status == kOk) unfinished_ = false;
  return status;
}

Status ContextObject::PutKeyPair(DWORD keySpec, std::shared_ptr<const KeyPair> key) {
  std::lock_guard lock(mutex_);
  if (store_) {
    StoredKey stored;
    stored.keySpec = keySpec;
    stored.algId = key->algId;
    stored.bits = key->bits;
    stored.exportable = key->exportable;
    Status status = SavePrivateKey(key->pkey.get(), &stored.privateKey);
    if (status == kOk) status = SealPrivateKey(&stored.privateKey);
    if (status == kOk) status = store_->PutKey(provider_.storeId, container_, stored);
    if (status != kOk) return status;
  }
  keys_[keySpec] = std::move(key);
  certificates_.erase(keySpec);
  return kOk;
}

Status ContextObject::PutCertificate(DWORD keySpec, std::span<const std::uint8_t> der) {
  std::lock_guard lock(mutex_);
  if (store_) return store_->PutCertificate(provider_.storeId, container_, keySpec, der);
  if (keys_.find(keySpec) == keys_.end()) return static_cast<Status>(NTE_NO_KEY);
  certificates_[keySpec].assign(der.begin(), der.end());
  return kOk;
}

Status ContextObject::GetCertificate(DWORD keySpec, Bytes* der) {
  std::lock_guard lock(mutex_);
  if (store_) return store_->GetCertificate(provider_.storeId, container_, keySpec, der);
  auto it = certificates_.find(keySpec);
  if (it == certificates_.end()) return static_cast<Status>(NTE_NOT_FOUND);
  *der = it->second;
  return kOk;
}

Status ContextObject::GetKeyPair(DWORD keySpec, std::shared_ptr<const KeyPair>* key) {
  std::lock_guard lock(mutex_);
  if (auto it = keys_.find(keySpec); it != keys_.end()) {
    *key = it->second;
    return kOk;
  }
  if (!store_) return static_cast<Status>(NTE_NO_KEY);
  StoredKey stored;
  Status status = store_->GetKey(provider_.storeId, container_, keySpec, &stored);
  if (status != kOk) return status;
  status = UnsealPrivateKey(&stored.privateKey);
  if (status != kOk) return status;
  auto pair = std::make_shared<KeyPair>();
  status = LoadPrivateKey(stored.privateKey, stored.algId, &pair->pkey);
  if (status != kOk) return status;
  pair->algId = stored.algId;
  pair->bits = stored.bits;
  pair->hasPrivate = true;
  pair->exportable = stored.exportable;
  keys_[keySpec] = pair;
  *key = std::move(pair);
  return kOk;
}

std::size_t ContextObject::NextAlgorithm(bool restart) {
  std::lock_guard lock(mutex_);
  if (restart) nextAlgorithm_ = 0;
  return nextAlgorithm_;
}

void ContextObject::AlgorithmTaken() {
  std::lock_guard lock(mutex_);
  ++nextAlgorithm_;
}

template <class T>
std::uintptr_t HandleTable<T>::Add(std::shared_ptr<T> object) {
  std::uintptr_t handle = NewHandle();
  std::lock_guard lock(mutex_);
  objects_.emplace(handle, std::move(object));
  return handle;
}

template <class T>
std::shared_ptr<T> HandleTable<T>::Find(std::uintptr_t handle) const {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(handle);
  return it == objects_.end() ? nullptr : it->second;
}

template <class T>
std::shared_ptr<T> HandleTable<T>::Remove(std::uintptr_t handle) {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(handle);
  if (it == objects_.end()) return nullptr;
  std::shared_ptr<T> object = std::move(it->second);
  objects_.erase(it);
  return object;
}

template class HandleTable<ContextObject>;
template class HandleTable<KeyObject>;
template class HandleTable<HashObject>;

HandleTable<ContextObject>& Contexts() {
  static HandleTable<ContextObject> table;
  return table;
}
HandleTable<KeyObject>& Keys() {
  static HandleTable<KeyObject> table;
  return table;
}
HandleTable<HashObject>& Hashes() {
  static HandleTable<HashObject> table;
  return table;
}

}  // namespace plat::crypto_provider
