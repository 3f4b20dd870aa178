// Arbitrary request texts through parsing, dispatch, the wrappers and
// response printing. Each input meets a fresh agent, as a new host would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "agent/CryptoAgent.h"
#include "host/AgentInstance.h"
#include "host/VexilHost.h"
#include "platform/Module.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CCryptoAgent agent(plat::GetModuleHandleW(nullptr));
  g_pobjCryptoAgent = &agent;
  // The request text as the frame reader hands it out: NUL-terminated.
  CBuffer text(static_cast<char*>(std::calloc(size + 1, 1)));
  if (!text) return 0;
  std::memcpy(text.get(), data, size);
  CBuffer response;
  ParseAndRespondRequest(std::move(text), &response);
  g_pobjCryptoAgent = nullptr;
  return 0;
}
