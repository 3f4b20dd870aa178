// Stores that live only as long as their handle: PKCS#7 bundles, memory
// stores and the store of a context made by CertCreateCertificateContext.
#include <algorithm>
#include <vector>

#include "platform/ErrorCodes.h"
#include "platform/store/linux/Backend.h"

namespace plat::store_impl {
namespace {

class MemoryBackend final : public StoreBackend {
 public:
  DWORD Next(EntryId after, StoredCertificate* entry, bool* found) override {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id > after; });
    *found = it != entries_.end();
    if (*found) *entry = StoredCertificate{it->id, it->certificate};
    return 0;
  }

  DWORD Add(const std::shared_ptr<ParsedCertificate>& cert, const PropertyMap& properties, DWORD dwAddDisposition,
            StoredCertificate* stored) override {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.certificate->Sha1() == cert->Sha1(); });
    bool insert = false;
    PropertyMap result;
    if (DWORD err = ResolveAdd(dwAddDisposition, it == entries_.end() ? nullptr : &it->properties, properties, &insert,
                               &result)) {
      return err;
    }
    if (insert) {
      entries_.push_back(Entry{++lastId_, cert, std::move(result)});
      it = entries_.end() - 1;
    } else {
      it->properties = std::move(result);
    }
    *stored = StoredCertificate{it->id, it->certificate};
    return 0;
  }

  DWORD Remove(EntryId id) override {
    // An unknown id removes nothing and still succeeds.
    std::erase_if(entries_, [&](const Entry& e) { return e.id == id; });
    return 0;
  }

  DWORD ReadProperties(EntryId id, PropertyMap* properties) override {
    Entry* e = At(id);
    if (e != nullptr) *properties = e->properties;
    return 0;
  }

  DWORD ReadProperty(EntryId id, DWORD dwPropId, Bytes* value) override {
    Entry* e = At(id);
    if (e == nullptr) return static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    auto it = e->properties.find(dwPropId);
    if (it == e->properties.end()) return static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    *value = it->second;
    return 0;
  }

  DWORD WriteProperty(EntryId id, DWORD dwPropId, const Bytes* value, bool onlyOne) override {
    Entry* e = At(id);
    if (e == nullptr) return static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    if (onlyOne) e->properties.clear();
    if (value == nullptr) {
      e->properties.erase(dwPropId);
    } else {
      e->properties[dwPropId] = *value;
    }
    return 0;
  }

 private:
  struct Entry {
    EntryId id;
    std::shared_ptr<ParsedCertificate> certificate;
    PropertyMap properties;
  };

  Entry* At(EntryId id) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
    return it == entries_.end() ? nullptr : &*it;
  }

  std::vector<Entry> entries_;
  // Raised before each insertion and never lowered, so the first id is 1 and a removed id is not
  // used again.
  EntryId lastId_ = 0;
};

}  // namespace

std::unique_ptr<StoreBackend> NewMemoryBackend() { return std::make_unique<MemoryBackend>(); }

}  // namespace plat::store_impl
