#pragma once
// The client-authentication tests change what the browsers read from the
// machine: policy files under /etc, the distribution's trust store. They do
// so in a mount namespace of their own, where /etc is an overlay whose
// changes live in memory and /usr/local/share/ca-certificates is a folder of
// the test, so nothing on the machine itself changes.
#include <string>

namespace browsers {

// Call before any thread starts, after EnterPrivateNetwork; the overlay's
// layers and the stand-in folders go below workDir. false with the reason.
bool EnterPrivateMounts(const std::string& workDir, std::string* pWhy);

// Undoes the mounts (at the end, before workDir is removed).
void LeavePrivateMounts(const std::string& workDir);

// The folder below workDir that is seen as /usr/local/share/ca-certificates.
inline std::string LocalCaFolder(const std::string& workDir) { return workDir + "/local-ca-certificates"; }

}  // namespace browsers
