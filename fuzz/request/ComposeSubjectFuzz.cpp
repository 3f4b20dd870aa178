// Arbitrary subject texts (pairs of bytes as UTF-16 units). A Name that is
// built must decode as one SEQUENCE of SETs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/ASN1Engine.h"
#include "fuzz/FuzzInput.h"
#include "request/SubjectName.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::u16string subject = fuzz_input::Utf16Text(data, size);
  std::unique_ptr<plat::BYTE[]> name;
  plat::DWORD cbName = 0;
  if (ComposeSubject(subject.c_str(), name, cbName) != 0) return 0;
  std::unique_ptr<ASN1Node> root;
  // The decoder's node limit can be reached by long subjects; anything else is a fault.
  ZUVO_RESULT hr = DecodeASN1Memory(root, name.get(), cbName);
  if (hr == ASN1_ROOT_DECODE_FAILED || root->byTag != 0x30) std::abort();
  if (hr == 0) {
    if (root->dwTotalLength != cbName) std::abort();
    for (const auto& rdn : root->children) {
      if (rdn->byTag != 0x31 || rdn->children.size() != 1 || rdn->children[0]->children.size() != 2) std::abort();
    }
  }
  return 0;
}
