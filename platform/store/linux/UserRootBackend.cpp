// The current user's view of the trusted roots: the user's own, then the
// machine's, as the platform shows them. Changes go to the part that holds
// the entry; new certificates go to the user's part.
#include "platform/store/linux/Backend.h"

namespace plat::store_impl {
namespace {

// Machine entries carry this bit in their id, so the user's come first.
constexpr EntryId kMachineBit = EntryId{1} << 40;

class UserRootBackend final : public StoreBackend {
 public:
  UserRootBackend() : user_(NewRegistryRootBackend(false)), machine_(NewRegistryRootBackend(true)) {}

  DWORD Next(EntryId after, StoredCertificate* entry, bool* found) override {
    if (after < kMachineBit) {
      if (DWORD err = user_->Next(after, entry, found); err != 0 || *found) return err;
      after = kMachineBit;
    }
    if (DWORD err = machine_->Next(after - kMachineBit, entry, found); err != 0 || !*found) return err;
    entry->id += kMachineBit;
    return 0;
  }

  DWORD Add(const std::shared_ptr<ParsedCertificate>& cert, const PropertyMap& properties, DWORD dwAddDisposition,
            StoredCertificate* stored) override {
    return user_->Add(cert, properties, dwAddDisposition, stored);
  }

  DWORD Remove(EntryId id) override { return Part(id)->Remove(Local(id)); }
  DWORD ReadProperties(EntryId id, PropertyMap* properties) override {
    return Part(id)->ReadProperties(Local(id), properties);
  }
  DWORD ReadProperty(EntryId id, DWORD dwPropId, Bytes* value) override {
    return Part(id)->ReadProperty(Local(id), dwPropId, value);
  }
  DWORD WriteProperty(EntryId id, DWORD dwPropId, const Bytes* value, bool onlyOne) override {
    return Part(id)->WriteProperty(Local(id), dwPropId, value, onlyOne);
  }

 private:
  StoreBackend* Part(EntryId id) const { return id >= kMachineBit ? machine_.get() : user_.get(); }
  static EntryId Local(EntryId id) { return id >= kMachineBit ? id - kMachineBit : id; }

  std::unique_ptr<StoreBackend> user_;
  std::unique_ptr<StoreBackend> machine_;
};

}  // namespace

std::unique_ptr<StoreBackend> NewUserRootBackend() { return std::make_unique<UserRootBackend>(); }

}  // namespace plat::store_impl
