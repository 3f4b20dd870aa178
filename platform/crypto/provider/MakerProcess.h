#pragma once
// Which process is making a new key container, and whether that process
// still runs: a container whose maker died before finishing it is thrown
// away with its keys.
#include <cstdint>
#include <string>

namespace plat::crypto_provider {

struct MakerProcess {
  std::string boot;          // the kernel's boot id: pids start again at every boot
  std::int64_t pid = 0;
  std::int64_t started = 0;  // start time in clock ticks since boot: pids are reused
};

const MakerProcess& ThisProcess();
// false only when the process is known to be gone; true when it cannot be told.
bool StillRunning(const MakerProcess& maker);

}  // namespace plat::crypto_provider
