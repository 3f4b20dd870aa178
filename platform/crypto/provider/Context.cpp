// Provider contexts: opening, creating and deleting key containers, the
// provider's parameters, the list of providers, random numbers.
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/Crypt.h"
#include "platform/CryptConstants.h"
#include "platform/ErrorCodes.h"
#include "platform/Text.h"
#include "platform/crypto/provider/KeyStoreFile.h"
#include "platform/crypto/provider/Objects.h"

namespace plat {
namespace {

using namespace crypto_provider;

enum class Action { Open, Create, Delete, Ephemeral };

// An empty or null name picks the default provider of the type; any other name must belong to a
// provider whose type agrees. *provider can be set even when the result is an error, so callers
// must look at the status first.
Status ChooseProvider(const char16_t* szProvider, DWORD dwProvType, const ProviderInfo** provider) {
  if (dwProvType == 0) return static_cast<Status>(NTE_BAD_PROV_TYPE);
  if (szProvider == nullptr || *szProvider == 0) {
    *provider = DefaultProvider(dwProvType);
    return *provider != nullptr ? kOk : static_cast<Status>(NTE_PROV_TYPE_NOT_DEF);
  }
  *provider = FindProvider(szProvider);
  if (*provider == nullptr) return static_cast<Status>(NTE_KEYSET_NOT_DEF);
  return (*provider)->type == dwProvType ? kOk : static_cast<Status>(NTE_PROV_TYPE_NO_MATCH);
}

// The flags of the platform, plus the SM2 provider's own deletion value and
// its opening of a named container under CRYPT_VERIFYCONTEXT.
Status ChooseAction(const ProviderInfo& provider, DWORD dwFlags, bool named, Action* action) {
  bool sm2 = provider.keys == KeyFamily::Sm2;
  // This value must be the whole flag word, for CRYPT_SILENT is not masked off yet.
  if (sm2 && dwFlags == CRYPT_DELETEKEYSET_SM2) {
    *action = Action::Delete;
    return kOk;
  }
  // CRYPT_SILENT is ignored and what remains must equal one case exactly: CRYPT_NEWKEYSET |
  // CRYPT_VERIFYCONTEXT gives NTE_BAD_FLAGS.
  switch (dwFlags & ~CRYPT_SILENT) {
    case 0:
      *action = Action::Open;
      return kOk;
    case CRYPT_NEWKEYSET:
      *action = Action::Create;
      return kOk;
    case CRYPT_DELETEKEYSET:
      *action = Action::Delete;
      return kOk;
    case CRYPT_VERIFYCONTEXT:
      if (!named) {
        *action = Action::Ephemeral;
        return kOk;
      }
      if (sm2) {
        *action = Action::Open;
        return kOk;
      }
      return static_cast<Status>(NTE_BAD_FLAGS);
    default:
      return static_cast<Status>(NTE_BAD_FLAGS);
  }
}

BOOL CopyOutText(const std::string& text, BYTE* pbData, DWORD* pdwDataLen) {
  auto bytes = reinterpret_cast<const std::uint8_t*>(text.c_str());
  // The terminating zero is counted and copied: a three-byte name needs four bytes.
  return CopyOut({bytes, text.size() + 1}, pbData, pdwDataLen);
}

// Cuts a long name to capacity - 1 bytes and writes no terminator itself, so the target must be
// zeroed beforehand. *length includes the terminator: with capacity 20, a 25-byte name copies 19
// and reports 20.
void CopyName(char* to, std::size_t capacity, const char* from, DWORD* length) {
  std::size_t n = std::min(std::strlen(from), capacity - 1);
  std::memcpy(to, from, n);
  *length = static_cast<DWORD>(n + 1);
}

// The position in the list lives in the context, so callers sharing a handle share one
// enumeration. AlgorithmTaken runs only after the record is copied: a size query or a short buffer
// does not use up the algorithm.
BOOL EnumAlgorithm(ContextObject& context, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags) {
  std::size_t index = context.NextAlgorithm((dwFlags & CRYPT_FIRST) != 0);
  auto algorithms = context.provider().algorithms;
  if (index >= algorithms.size()) return Fail(ERROR_NO_MORE_ITEMS);
  if (BOOL answer = FALSE_; !ReserveOut(sizeof(PROV_ENUMALGS_EX), pbData, pdwDataLen, &answer)) return answer;
  const AlgorithmInfo& a = algorithms[index];
  PROV_ENUMALGS_EX record{};
  record.aiAlgid = a.aiAlgid;
  record.dwDefaultLen = a.dwDefaultLen;
  record.dwMinLen = a.dwMinLen;
  record.dwMaxLen = a.dwMaxLen;
  record.dwProtocols = a.dwProtocols;
  CopyName(record.szName, sizeof record.szName, a.szName, &record.dwNameLen);
  CopyName(record.szLongName, sizeof record.szLongName, a.szLongName, &record.dwLongNameLen);
  // Copied bytewise, as pbData need not be aligned for the record.
  std::memcpy(pbData, &record, sizeof record);
  context.AlgorithmTaken();
  return TRUE_;
}

}  // namespace

// Chooses the provider, then the action, and only then turns to the key store, so wrong arguments
// reach no container. *phProv is written only on success.
BOOL CryptAcquireContextW(HCRYPTPROV* phProv, const char16_t* szContainer, const char16_t* szProvider,
                          DWORD dwProvType, DWORD dwFlags) {
  if (phProv == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const ProviderInfo* provider = nullptr;
  Status status = ChooseProvider(szProvider, dwProvType, &provider);
  if (status != kOk) return Fail(status);
  bool named = szContainer != nullptr && *szContainer != 0;
  Action action = Action::Open;
  status = ChooseAction(*provider, dwFlags, named, &action);
  if (status != kOk) return Fail(status);

  // An ephemeral context has neither a container name nor a store, so it works without the key
  // database.
  if (action == Action::Ephemeral) {
    *phProv = Contexts().Add(std::make_shared<ContextObject>(*provider, std::string(), nullptr));
    return TRUE_;
  }
  // On Linux an unnamed container takes the effective user's login name, or "default" when there
  // is none.
  std::string container = named ? U16ToUtf8(szContainer) : DefaultContainerName();
  std::shared_ptr<KeyStore> store;
  status = KeyStore::ForCurrentUser(&store);
  if (status == kOk) {
    switch (action) {
      case Action::Create:
        status = store->CreateContainer(provider->storeId, container);
        break;
      case Action::Delete:
        status = store->DeleteContainer(provider->storeId, container);
        break;
      default:
        status = store->CheckContainer(provider->storeId, container);
        break;
    }
  }
  if (status != kOk) return Fail(status);
  // A deletion leaves no context to return, so the handle is zero.
  if (action == Action::Delete) {
    *phProv = 0;
    return TRUE_;
  }
  *phProv = Contexts().Add(std::make_shared<ContextObject>(*provider, std::move(container), std::move(store),
                                                           action == Action::Create));
  return TRUE_;
}

// A valid handle is gone after this call whatever it returns, so a caller must not release it
// again after an error. Wrong flags take precedence over a FinishContainer failure in the reported
// error.
BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) {
  std::shared_ptr<ContextObject> context = Contexts().Remove(hProv);
  if (!context) return Fail(ERROR_INVALID_PARAMETER);
  // Keys and hashes may still hold the context: what it made is kept now.
  Status status = context->FinishContainer();
  // The platform releases the context even when it refuses the flags.
  if (dwFlags != 0) return Fail(static_cast<Status>(NTE_BAD_FLAGS));
  return status != kOk ? Fail(status) : TRUE_;
}

BOOL CryptGetProvParam(HCRYPTPROV hProv, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags) {
  // The shared pointer keeps the context alive through the call even if another thread releases
  // the handle.
  std::shared_ptr<ContextObject> context = Contexts().Find(hProv);
  if (!context || pdwDataLen == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  switch (dwParam) {
    case PP_NAME:
      return CopyOutText(U16ToUtf8(context->provider().name), pbData, pdwDataLen);
    case PP_CONTAINER:
      return CopyOutText(context->container(), pbData, pdwDataLen);
    case PP_ENUMALGS_EX:
      return EnumAlgorithm(*context, pbData, pdwDataLen, dwFlags);
    default:
      return Fail(static_cast<Status>(NTE_BAD_TYPE));
  }
}

BOOL CryptEnumProvidersW(DWORD dwIndex, DWORD* pdwReserved, DWORD dwFlags, DWORD* pdwProvType,
                         char16_t* szProvName, DWORD* pcbProvName) {
  if (pdwReserved != nullptr || pdwProvType == nullptr || pcbProvName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (dwFlags != 0) return Fail(static_cast<Status>(NTE_BAD_FLAGS));
  auto providers = Providers();
  if (dwIndex >= providers.size()) return Fail(ERROR_NO_MORE_ITEMS);
  const ProviderInfo& p = providers[dwIndex];
  *pdwProvType = p.type;
  // Sizes are in bytes, not characters: a ten-character name needs (10 + 1) * 2 = 22.
  std::size_t bytes = (WcsLen(p.name) + 1) * sizeof(char16_t);
  return CopyOut({reinterpret_cast<const std::uint8_t*>(p.name), bytes}, reinterpret_cast<BYTE*>(szProvName),
                 pcbProvName);
}

BOOL CryptGenRandom(HCRYPTPROV hProv, DWORD dwLen, BYTE* pbBuffer) {
  if (!Contexts().Find(hProv) || (pbBuffer == nullptr && dwLen != 0)) return Fail(ERROR_INVALID_PARAMETER);
  // RAND_bytes takes its length as an int. The largest dwLen, 4294967295, goes in three rounds:
  // 2147483647 twice, then 1.
  constexpr DWORD kChunk = std::numeric_limits<int>::max();
  for (DWORD done = 0; done < dwLen;) {
    DWORD n = std::min(dwLen - done, kChunk);
    if (RAND_bytes(pbBuffer + done, static_cast<int>(n)) != 1) return Fail(static_cast<Status>(NTE_FAIL));
    done += n;
  }
  return TRUE_;
}

}  // namespace plat
