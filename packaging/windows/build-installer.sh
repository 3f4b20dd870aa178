#!/usr/bin/env bash
# Cross-builds varnel, lumet and brisa for Windows and packs them into the
# installer BUILD_DIR/windows-installer/varnel-setup-VERSION.exe (makensis),
# with the 32-bit host of BUILD_DIR/windows-installer32 beside the 64-bit one.
# The host manifests admit the extensions in VARNEL_CHROME_EXTENSION_IDS and
# VARNEL_FIREFOX_EXTENSION_IDS (;-lists); without any, the test extension's.
#   packaging/windows/build-installer.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
"$root/tools/install-deps.sh"
"$root/tools/deps/mingw-deps.sh" "$out/mingw-deps"
"$root/tools/deps/mingw-deps.sh" "$out/mingw32-deps" i686
cmake -S "$root" -B "$out/windows-installer32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" \
  -DMINGW_DEPS_PREFIX="$out/mingw32-deps" -DVARNEL_TESTS=OFF
cmake --build "$out/windows-installer32" -j"$jobs" --target windows_installer_parts
cmake -S "$root" -B "$out/windows-installer" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DMINGW_DEPS_PREFIX="$out/mingw-deps" -DVARNEL_TESTS=OFF -DVARNEL_WINDOWS32_BUILD_DIR="$out/windows-installer32" \
  "-DVARNEL_CHROME_EXTENSION_IDS=${VARNEL_CHROME_EXTENSION_IDS:-}" \
  "-DVARNEL_FIREFOX_EXTENSION_IDS=${VARNEL_FIREFOX_EXTENSION_IDS:-}"
cmake --build "$out/windows-installer" -j"$jobs" --target windows_installer
ls "$out/windows-installer"/varnel-setup-*.exe
