#pragma once
// After install mode has changed the local machine's trusted root store, the
// distribution's own trust store follows it, so that the machine's other
// programs trust the same roots. Linux: each root of the store as
// <SHA-1 thumbprint>.crt in /usr/local/share/ca-certificates/varnel/, files
// of roots that left the store (retired authorities) removed, then
// update-ca-certificates. Needs root. For a package's scripts,
// $VARNEL_PACKAGE_CA_DIR names the package's own folder instead (below
// /usr/share/ca-certificates): the roots are kept there the same way, and
// ca-certificates.conf and update-ca-certificates are left to the scripts.
// $VARNEL_LOCAL_CA_DIR stands for the whole trust store (local/varnel/ our
// roots, etc-ssl-certs/ what update-ca-certificates makes, no hooks); a
// root store redirected to a test hive ($VARNEL_REGISTRY_DIR) without it is
// not published. Windows: the root store is the system's own; nothing to do.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// 0, or the failure as 0x8007xxxx (the Win32 error number in the low word).
std::int32_t PublishMachineRoots();

// The SHA-1 thumbprints (upper-case hex) of the machine's roots that the
// distribution's trust store does not trust, as OpenSSL's programs see it
// (its hashed folder: /etc/ssl/certs, or $VARNEL_LOCAL_CA_DIR/etc-ssl-certs);
// none where the roots are not published (above) and on Windows.
std::int32_t UntrustedMachineRoots(std::vector<std::string>* pThumbprints);

}  // namespace plat
