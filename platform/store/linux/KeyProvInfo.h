#pragma once
// The key-provider property (CRYPT_KEY_PROV_INFO): its stored form and the
// self-contained form handed to callers.
#include <optional>
#include <string>
#include <vector>

#include "platform/CertStore.h"
#include "platform/store/linux/Certificate.h"

namespace plat::store_impl {

struct KeyProvParam {
  DWORD dwParam = 0;
  DWORD dwFlags = 0;
  Bytes data;
};

struct KeyProvInfo {
  std::optional<std::u16string> container;  // nullopt for a null name
  std::optional<std::u16string> provider;
  DWORD dwProvType = 0;
  DWORD dwFlags = 0;
  DWORD dwKeySpec = 0;
  std::vector<KeyProvParam> params;
};

KeyProvInfo FromPlatform(const CRYPT_KEY_PROV_INFO& info);

// Stored form: little-endian fields, a version first. Parse fails on
// anything that is not a complete record of this form.
Bytes Serialize(const KeyProvInfo& info);
bool Parse(const Bytes& stored, KeyProvInfo* info);

// The self-contained form: a CRYPT_KEY_PROV_INFO, its parameter records,
// their data and the two names, all in one buffer whose pointers point into
// it. Returns the size; writes it when out is not nullptr (out must be
// suitably aligned, as allocators' buffers are).
std::size_t Flatten(const KeyProvInfo& info, BYTE* out);

// The key-provider property of a context; CRYPT_E_NOT_FOUND when absent.
DWORD ReadKeyProvInfo(const CERT_CONTEXT* pCertContext, KeyProvInfo* info);

}  // namespace plat::store_impl
