#!/usr/bin/env bash
# Builds the Windows (mingw-w64) copies of cJSON, Lua 5.1, OpenSSL and SQLite
# from Debian's own source packages into a prefix outside the source tree, for
# 64-bit (x86_64, the default) or 32-bit (i686) Windows. Nothing of their
# source is kept in the repository.
#   usage: tools/deps/mingw-deps.sh <prefix> [x86_64|i686]
# The prefix gets include/{openssl,sqlite3.h,cjson,lua5.1},
# lib/{libcrypto.a,libssl.a,libsqlite3.a,libcjson.a,liblua51.dll.a} and
# bin/{lua51.dll,lua.exe}; .done names what it holds, and a prefix made
# with less (or for the other width) is built anew.
set -euo pipefail
prefix=$(realpath -m "${1:?usage: $0 <prefix> [x86_64|i686]}")
arch=${2:-x86_64}
# Debian's OpenSSL source makes its 32-bit x86 assembly position-independent
# ELF code, which a COFF object cannot hold: i686 builds without assembly.
case $arch in
  x86_64) openssl_target=(mingw64) ;;
  i686) openssl_target=(mingw no-asm) ;;
  *) echo "$0: unknown architecture $arch (x86_64 or i686)" >&2; exit 1 ;;
esac
contents="$arch cjson lua5.1 openssl sqlite3"
[ "$(cat "$prefix/.done" 2>/dev/null)" = "$contents" ] && exit 0
jobs=${JOBS:-6}
work="$prefix/src"
# Sources already unpacked stay; what was built from them goes.
rm -rf "$prefix/include" "$prefix/lib" "$prefix/bin" "$work/openssl-build" "$work/sqlite3-build"
mkdir -p "$work" "$prefix/include/cjson" "$prefix/include/lua5.1" "$prefix/lib" "$prefix/bin"

. "$(dirname "$0")/debian-source.sh"
cd "$work"
for package in cjson lua5.1 openssl sqlite3; do
  debian_source "$package" "$work/$package-src"
done

host=$arch-w64-mingw32
cc=$host-gcc-posix
ar=$host-ar

# cJSON: a static library.
$cc -O2 -std=c89 -c cjson-src/cJSON.c -o cJSON.o
$ar rcs "$prefix/lib/libcjson.a" cJSON.o
cp cjson-src/cJSON.h "$prefix/include/cjson/"

# Lua 5.1: lua51.dll with its import library, and lua.exe for tests.
core="lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser lstate lstring ltable ltm lundump lvm lzio lauxlib lbaselib ldblib liolib lmathlib loslib ltablib lstrlib loadlib linit"
srcs=""; for f in $core; do srcs="$srcs lua5.1-src/src/$f.c"; done
$cc -O2 -DLUA_BUILD_AS_DLL -shared -o "$prefix/bin/lua51.dll" $srcs \
    -Wl,--out-implib,"$prefix/lib/liblua51.dll.a" -static-libgcc
$cc -O2 -o "$prefix/bin/lua.exe" lua5.1-src/src/lua.c -L"$prefix/lib" -llua51 -static-libgcc
cp lua5.1-src/src/lua.h lua5.1-src/src/luaconf.h lua5.1-src/src/lualib.h lua5.1-src/src/lauxlib.h "$prefix/include/lua5.1/"

# OpenSSL: static libcrypto and libssl with their headers (install_dev
# installs no programs and no manuals; this version's Configure has no
# no-docs).
# Their builds' output goes to logs beside them; a failing step shows the end of its log.
logged() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 || { tail -40 "$log" >&2; echo "$0: failed: $* (log: $log)" >&2; return 1; }
}
mkdir -p openssl-build
(cd openssl-build &&
  logged configure.log ../openssl-src/Configure "${openssl_target[@]}" no-shared no-tests --prefix="$prefix" \
    --libdir=lib CC="$cc" CXX="$host-g++-posix" AR="$ar" RANLIB="$host-ranlib" RC="$host-windres" &&
  logged build.log make -j"$jobs" build_libs &&
  logged install.log make install_dev)

# SQLite: the amalgamation, made from the full source tree by its own tools
# on the build machine (they need tclsh), compiled as a static library.
# Secure delete: a key store's deleted rows must not stay in free pages.
mkdir -p sqlite3-build
(cd sqlite3-build && logged configure.log ../sqlite3-src/configure --disable-tcl && logged build.log make sqlite3.c)
$cc -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_SECURE_DELETE -DSQLITE_OMIT_LOAD_EXTENSION \
  -c sqlite3-build/sqlite3.c -o sqlite3.o
$ar rcs "$prefix/lib/libsqlite3.a" sqlite3.o
cp sqlite3-build/sqlite3.h "$prefix/include/"

for f in include/openssl/evp.h include/sqlite3.h include/cjson/cJSON.h include/lua5.1/lua.h \
  lib/libcrypto.a lib/libssl.a lib/libsqlite3.a lib/libcjson.a lib/liblua51.dll.a bin/lua51.dll bin/lua.exe; do
  [ -s "$prefix/$f" ] || { echo "$0: $prefix/$f was not made" >&2; exit 1; }
done
printf '%s' "$contents" >"$prefix/.done"
