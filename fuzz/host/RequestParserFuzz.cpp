// Arbitrary request texts through parsing, dispatch, the wrappers and
// response printing. Each input meets a fresh agent, as a new host would.
#include <cstddef>
#include <cstdint>
#include <string>

#include "agent/CryptoAgent.h"
#include "host/HostGlobals.h"
#include "host/VexilHost.h"
#include "platform/Module.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CCryptoAgent agent(plat::GetModuleHandleW(nullptr));
  g_pobjCryptoAgent = &agent;
  std::string text(reinterpret_cast<const char*>(data), size);
  CBuffer response;
  ParseAndRespondRequest(text.c_str(), &response);
  g_pobjCryptoAgent = nullptr;
  return 0;
}
