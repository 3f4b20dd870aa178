#pragma once
// What the handles of our providers stand for, and the tables that
// turn handles into objects. A handle is a number never used twice in a
// process; an unknown or stale one is refused with ERROR_INVALID_PARAMETER,
// never dereferenced. Keys and hashes keep their context alive, so the
// order in which callers release them does not matter.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "platform/crypto/provider/KeyMaterial.h"
#include "platform/crypto/provider/KeyStore.h"
#include "platform/crypto/provider/Providers.h"
#include "platform/crypto/provider/SessionKeys.h"

namespace plat::crypto_provider {

class ContextObject {
 public:
  // A context on a container of the store, or an ephemeral one (store null,
  // container empty) whose keys live as long as the context. made: the
  // context has just created its container, which is unfinished until
  // FinishContainer.
  ContextObject(const ProviderInfo& provider, std::string container, std::shared_ptr<KeyStore> store,
                bool made = false)
      : provider_(provider), container_(std::move(container)), store_(std::move(store)), unfinished_(made) {
    if (store_) store_->ContextOpened();
  }
  ContextObject(const ContextObject&) = delete;
  ContextObject& operator=(const ContextObject&) = delete;
  ~ContextObject();

  const ProviderInfo& provider() const { return provider_; }
  const std::string& container() const { return container_; }

  // Makes key the container's key of keySpec (persisted unless ephemeral).
  Status PutKeyPair(DWORD keySpec, std::shared_ptr<const KeyPair> key);
  // NTE_NO_KEY when the container has no key of keySpec.
  Status GetKeyPair(DWORD keySpec, std::shared_ptr<const KeyPair>* key);
  // The container this context made and its keys stay once the process is
  // gone: done when the context is released and before a key of it first
  // signs, so that nothing it produced outlives a container that goes.
  Status FinishContainer();
  // The certificate kept with the container's key of keySpec (vendor
  // providers): NTE_NO_KEY without that key; reading one that was never
  // given is NTE_NOT_FOUND. A new key of the spec drops its certificate.
  Status PutCertificate(DWORD keySpec, std::span<const std::uint8_t> der);
  Status GetCertificate(DWORD keySpec, Bytes* der);

  // The PP_ENUMALGS_EX enumeration: the index of the next record (the first
  // one again with restart), and the step past it once it is handed out.
  std::size_t NextAlgorithm(bool restart);
  void AlgorithmTaken();

 private:
  const ProviderInfo& provider_;
  const std::string container_;
  std::mutex mutex_;  // guards everything below
  std::shared_ptr<KeyStore> store_;
  // The keys this context has seen, by key spec: all an ephemeral context
  // has; for the others, what the store gave, read once per context as the
  // platform's providers do.
  std::map<DWORD, std::shared_ptr<const KeyPair>> keys_;
  std::map<DWORD, Bytes> certificates_;  // an ephemeral context's only
  std::size_t nextAlgorithm_ = 0;
  bool unfinished_ = false;
};

// A key handle: a key pair (keySpec names it when it is the container's
// key of that spec, 0 for a key of no container) or a session key. Used by
// one thread at a time, as the platform's key handles are.
struct KeyObject {
  std::shared_ptr<ContextObject> context;
  std::shared_ptr<const KeyPair> pair;
  DWORD keySpec = 0;
  std::optional<SessionKey> session;
};

// Used by one thread at a time, as the platform's hash objects are.
struct HashObject {
  std::shared_ptr<ContextObject> context;
  ALG_ID algId = 0;
  const EVP_MD* md = nullptr;
  EvpMdCtx running;  // all but SM3
  Bytes message;     // SM3 only: an SM2 signature hashes Z and the message itself
  bool finished = false;
  Bytes value;  // set once finished, all but SM3
};

template <class T>
class HandleTable {
 public:
  std::uintptr_t Add(std::shared_ptr<T> object);
  std::shared_ptr<T> Find(std::uintptr_t handle) const;
  std::shared_ptr<T> Remove(std::uintptr_t handle);

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::uintptr_t, std::shared_ptr<T>> objects_;
};

// The digest of a hash algorithm our providers offer; nullptr for others.
const EVP_MD* DigestFor(ALG_ID algId);

HandleTable<ContextObject>& Contexts();
HandleTable<KeyObject>& Keys();
HandleTable<HashObject>& Hashes();

}  // namespace plat::crypto_provider
