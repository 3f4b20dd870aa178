/*
 * Answers reachability and name questions by running ping, asking the resolver or opening a
 * connection, and reduces each outcome to a bool, a grade or a short text. The ping probes vet the
 * host, start a PingProcess and hand what it prints to the functions of PingOutput.h for judging.
 * The lookup and TCP probes turn away null texts, then need a SocketSession that is ready before
 * they resolve or connect. Addresses leave here only as text made by FormatIpv4.
 */
#include "netmodule/CNetwork.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "netmodule/PingOutput.h"
#include "netmodule/TextRules.h"
#include "platform/net/NetProbe.h"

namespace {

using plat::net::Ipv4Address;

ProbeText FormatIpv4(const Ipv4Address& addr) {
  ProbeText text;
  const auto& aby = addr.abyOctets;
  std::snprintf(text.achText.data(), text.achText.size(), "%d.%d.%d.%d", aby[0], aby[1], aby[2], aby[3]);
  return text;
}

bool HasLetter(const char* psz) {
  for (; *psz != '\0'; ++psz)
    if ((*psz >= 'A' && *psz <= 'Z') || (*psz >= 'a' && *psz <= 'z')) return true;
  return false;
}

// A name is looked up forward; a dotted address in reverse, keeping the
// addresses that the reverse answer lists.
bool ResolveForCheck(const char* pszHost, std::vector<Ipv4Address>& vecAddresses) {
  if (HasLetter(pszHost)) return plat::net::ResolveHostName(pszHost, vecAddresses);
  Ipv4Address addr;
  return plat::net::ParseIpv4(pszHost, addr) && plat::net::ResolveHostAddress(addr, vecAddresses);
}

}  // namespace

bool CNetwork::IsWebConnect(const char* pszHost) noexcept {
  if (!IsUsablePingHost(pszHost)) return false;
  plat::net::PingProcess ping;
  if (!ping.Start(pszHost)) return false;
  std::array<char, 1000> achPiece;
  // The first reply is enough: ping is not waited for. Each piece is read
  // on its own, as it came.
  for (;;) {
    std::size_t cb = ping.Read(achPiece.data(), achPiece.size());
    if (cb == 0) return false;
    if (HasPingReply(std::string_view(achPiece.data(), cb))) return true;
  }
}

int CNetwork::GetInternetGrade(const char* pszHost) noexcept {
  if (!IsUsablePingHost(pszHost)) return 0;
  plat::net::PingProcess ping;
  // A refused host gives the same 0; -1 is kept for a ping that ran and got no reply.
  if (!ping.Start(pszHost)) return 0;
  std::string strOutput;
  std::array<char, 1024> achPiece;
  // Reads to the end, unlike IsWebConnect, because ping prints the average after the replies.
  for (std::size_t cb; (cb = ping.Read(achPiece.data(), achPiece.size())) != 0;) strOutput.append(achPiece.data(), cb);
  return GradeFromPingOutput(strOutput);
}

bool CNetwork::OnOpen(const char* pszUrl) noexcept {
  if (IsSingleArgument(pszUrl)) plat::net::StartBrowser(pszUrl);
  return false;
}

bool CNetwork::CheckWebState(const char* pszUrl, bool bUseHttp) noexcept {
  if (!bUseHttp) return IsWebConnect(pszUrl);
  return pszUrl != nullptr && plat::net::OpenUrl(pszUrl);
}

bool CNetwork::CheckDNS(const char* pszAddress, const char* pszHost) noexcept {
  if (pszAddress == nullptr || pszHost == nullptr) return false;
  plat::net::SocketSession session;
  std::vector<Ipv4Address> vecAddresses;
  if (!session.IsReady() || !ResolveForCheck(pszHost, vecAddresses)) return false;
  return std::any_of(vecAddresses.begin(), vecAddresses.end(), [pszAddress](const Ipv4Address& addr) {
    return std::strcmp(FormatIpv4(addr).c_str(), pszAddress) == 0;
  });
}

ProbeText CNetwork::GetIpFromDNS(const char* pszHost) noexcept {
  if (pszHost == nullptr) return {};
  plat::net::SocketSession session;
  std::vector<Ipv4Address> vecAddresses;
  if (!session.IsReady() || !plat::net::ResolveHostName(pszHost, vecAddresses) || vecAddresses.empty()) return {};
  return FormatIpv4(vecAddresses.front());
}

bool CNetwork::CheckTelnet(const char* pszHost, const char* pszPort) noexcept {
  if (pszHost == nullptr || pszPort == nullptr) return false;
  plat::net::SocketSession session;
  if (!session.IsReady()) return false;
  Ipv4Address addrTarget;
  // The first character alone decides here, unlike in HasLetter: a host that begins with a digit
  // has to parse as an address and is not looked up as a name.
  if (pszHost[0] >= '0' && pszHost[0] <= '9') {
    if (!plat::net::ParseIpv4(pszHost, addrTarget)) {
      std::fputs("invalid host ip given", stdout);
      std::fflush(stdout);
      return false;
    }
  } else {
    std::vector<Ipv4Address> vecAddresses;
    if (!plat::net::ResolveHostName(pszHost, vecAddresses) || vecAddresses.empty()) return false;
    addrTarget = vecAddresses.front();
  }
  // A port outside 0 to 65535 would land on another port once cut to 16 bits.
  int nPort = ReadDecimal(pszPort);
  // ReadDecimal saturates, so "99999999999" arrives as INT_MAX and is refused here instead of
  // wrapping into the range.
  if (nPort < 0 || nPort > 65535) return false;
  return plat::net::ConnectTcp(addrTarget, static_cast<std::uint16_t>(nPort));
}
