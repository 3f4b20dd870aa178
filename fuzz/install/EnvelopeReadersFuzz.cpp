// Arbitrary text through both envelope readers. What they hand back must
// be consistent: a payload only on success, the extended reader's session
// key empty exactly when its algorithm is 0, and the basic reader accepting
// nothing the extended one refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzInput.h"
#include "install/EnvelopeParsing.h"
#include "platform/CryptConstants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 18) return 0;
  const std::u16string text = fuzz_input::Utf16Text(data, size);
  EnvelopeParts basic;
  EnvelopeParts extended;
  const ZUVO_RESULT hrBasic = ParseEncryptCertPrivateKeyData(text, basic);
  const ZUVO_RESULT hrExtended = ParseEncryptCertPrivateKeyDataEx(text, extended);
  if (hrBasic == ZUVO_OK) {
    if (hrExtended != ZUVO_OK || basic.algSessionKey != CALG_3DES) std::abort();
    if (basic.encryptedSessionKey.cb != extended.encryptedSessionKey.cb) std::abort();
  }
  if (hrExtended == ZUVO_OK) {
    if (extended.algSessionKey != CALG_3DES && extended.algSessionKey != 0) std::abort();
    if (extended.algSessionKey == 0 && extended.encryptedSessionKey.cb != 0) std::abort();
    if (!extended.encryptedPrivateKey.pb) std::abort();
  } else if (extended.encryptedPrivateKey.pb || extended.encryptedSessionKey.pb) {
    std::abort();
  }
  return 0;
}
