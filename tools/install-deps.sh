#!/usr/bin/env bash
# Installs everything the build and the tests need, from Debian's packages.
# Run as root (or with sudo) on Debian 12.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(
  # Linux build
  build-essential cmake pkg-config git
  libcjson-dev libssl-dev openssl libsqlite3-dev liblua5.1-0-dev lua5.1 libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # tests: loopback probes, private network namespace, fuzzing with clang
  # (16: its libstdc++ support has std::source_location)
  iputils-ping iproute2 util-linux xxd clang-16 libclang-rt-16-dev
  # Windows cross-build, Wine, and the dialog test on a virtual display
  g++-mingw-w64-x86-64 wine64 dpkg-dev xvfb xdotool imagemagick fonts-wqy-zenhei
  # 32-bit Windows: the cross-compilers (Wine's 32-bit loader comes below)
  g++-mingw-w64-i686
  # the SQLite amalgamation of the Windows dependencies is made with tclsh
  tcl
  # browsers for the native-messaging tests
  chromium firefox-esr
  # trust-chain documents, the PKCS#11 module and the tools that judge it
  libpugixml-dev libp11-kit-dev p11-kit opensc softhsm2 libnss3-tools
  # message catalogues: gettext's tools, and the locale sources from which
  # the tests make zh_CN.UTF-8 in a folder of their own
  gettext locales
  # packages: Debian's own tools and NSIS for the Windows installer
  debhelper lintian fakeroot nsis
)
installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
# 32-bit Wine comes from Debian's i386 architecture, without its
# recommendations (they would bring a 32-bit desktop stack).
wine32=()
installed wine32:i386 || wine32=(wine32:i386)
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
# Node.js runs web-ext for the Firefox tests. Machines that already have a
# Node.js of their own (with its npm) keep it: Debian's npm would replace it.
command -v npm >/dev/null || missing+=(nodejs npm)
if [ ${#missing[@]} -ne 0 ] || [ ${#wine32[@]} -ne 0 ]; then
  # Several builds on one machine may install at once: wait for apt's lock.
  apt-get -o DPkg::Lock::Timeout=900 update -q
  [ ${#missing[@]} -eq 0 ] || apt-get -o DPkg::Lock::Timeout=900 install -y -q "${missing[@]}"
  [ ${#wine32[@]} -eq 0 ] || apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${wine32[@]}"
fi
