#pragma once
// The IPv4 addresses of a resolver answer; shared by both targets' socket
// code, whose hostent types come from different headers.
#include <cstring>
#include <vector>

#include "platform/net/NetProbe.h"

namespace plat::net {

template <typename HostEnt>
bool CollectAddresses(const HostEnt* pHost, int nAfInet, std::vector<Ipv4Address>& vecAddresses) {
  vecAddresses.clear();
  if (pHost == nullptr || pHost->h_addrtype != nAfInet || pHost->h_length != 4) return false;
  for (char** ppAddress = pHost->h_addr_list; *ppAddress != nullptr; ++ppAddress) {
    Ipv4Address addr;
    std::memcpy(addr.abyOctets.data(), *ppAddress, addr.abyOctets.size());
    vecAddresses.push_back(addr);
  }
  return true;
}

}  // namespace plat::net
