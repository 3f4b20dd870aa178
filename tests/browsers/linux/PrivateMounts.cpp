/*
 * Gives the calling process its own view of /etc and of the local CA folder. EnterPrivateMounts
 * works in a fixed order: new namespace, private propagation, tmpfs, overlay, bind mount.
 * LeavePrivateMounts detaches the last three in reverse. Both build the same paths from workDir,
 * so they must be given the same value.
 */
#include "tests/browsers/linux/PrivateMounts.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace browsers {
namespace {

// Call it right after the failed call, while errno still holds that call's error.
bool Fail(const std::string& what, std::string* pWhy) {
  *pWhy = what + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool EnterPrivateMounts(const std::string& workDir, std::string* pWhy) {
  if (::unshare(CLONE_NEWNS) != 0) return Fail("cannot create a mount namespace", pWhy);
  // Nothing mounted from here on reaches the machine's namespace.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Fail("cannot make / private", pWhy);
  // The overlay's upper layer must be on a file system that can carry one: a fresh tmpfs.
  std::error_code ec;
  const std::string localCaDir = LocalCaFolder(workDir);
  std::filesystem::create_directories(localCaDir, ec);
  const std::string layers = workDir + "/etc-layers";
  std::filesystem::create_directories(layers, ec);
  if (::mount("varnel-etc", layers.c_str(), "tmpfs", 0, "mode=0755") != 0) return Fail("cannot mount a tmpfs", pWhy);
  // An overlay needs both directories on one file system. They are made after the tmpfs is
  // mounted, which would otherwise hide them.
  for (const char* d : {"/upper", "/work"}) ::mkdir((layers + d).c_str(), 0755);
  const std::string options = "lowerdir=/etc,upperdir=" + layers + "/upper,workdir=" + layers + "/work";
  if (::mount("varnel-etc", "/etc", "overlay", 0, options.c_str()) != 0) return Fail("cannot lay an overlay over /etc", pWhy);
  // A bind mount needs an existing target, so the step is left out where the folder does not
  // exist.
  if (std::filesystem::is_directory("/usr/local/share/ca-certificates", ec) &&
      ::mount(localCaDir.c_str(), "/usr/local/share/ca-certificates", nullptr, MS_BIND, nullptr) != 0) {
    return Fail("cannot bind a folder over /usr/local/share/ca-certificates", pWhy);
  }
  return true;
}

void LeavePrivateMounts(const std::string& workDir) {
  ::umount2("/usr/local/share/ca-certificates", MNT_DETACH);
  ::umount2("/etc", MNT_DETACH);
  ::umount2((workDir + "/etc-layers").c_str(), MNT_DETACH);
}

}  // namespace browsers
