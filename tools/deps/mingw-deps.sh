#!/usr/bin/env bash
# Builds the Windows (mingw-w64) copies of cJSON and Lua 5.1 from Debian's own
# source packages into a prefix outside the source tree. Nothing of their
# source is kept in the repository.
#   usage: tools/deps/mingw-deps.sh <prefix>
set -euo pipefail
prefix=$(realpath -m "${1:?usage: $0 <prefix>}")
[ -f "$prefix/.done" ] && exit 0
work="$prefix/src"
mkdir -p "$work" "$prefix/include/cjson" "$prefix/lib" "$prefix/bin"

# Source packages: derive deb-src entries from the machine's own apt sources.
if ! apt-get source --print-uris cjson >/dev/null 2>&1; then
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    grep -q '^Types:.*deb-src' "$f" && continue
    sed 's/^Types: deb$/Types: deb-src/' "$f" > "/etc/apt/sources.list.d/src-$(basename "$f")"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > /etc/apt/sources.list.d/src-list.list || true
  fi
  apt-get update -qq
fi

cd "$work"
[ -d cjson-src ] || { apt-get source -qq --download-only cjson >/dev/null && dpkg-source -x cjson_*.dsc cjson-src >/dev/null; }
[ -d lua-src ] || { apt-get source -qq --download-only lua5.1 >/dev/null && dpkg-source -x lua5.1_*.dsc lua-src >/dev/null; }

cc=x86_64-w64-mingw32-gcc-posix
ar=x86_64-w64-mingw32-ar

# cJSON: a static library.
$cc -O2 -std=c89 -c cjson-src/cJSON.c -o cJSON.o
$ar rcs "$prefix/lib/libcjson.a" cJSON.o
cp cjson-src/cJSON.h "$prefix/include/cjson/"

# Lua 5.1: lua51.dll with its import library, and lua.exe for tests.
core="lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser lstate lstring ltable ltm lundump lvm lzio lauxlib lbaselib ldblib liolib lmathlib loslib ltablib lstrlib loadlib linit"
srcs=""; for f in $core; do srcs="$srcs lua-src/src/$f.c"; done
$cc -O2 -DLUA_BUILD_AS_DLL -shared -o "$prefix/bin/lua51.dll" $srcs \
    -Wl,--out-implib,"$prefix/lib/liblua51.dll.a" -static-libgcc
$cc -O2 -o "$prefix/bin/lua.exe" lua-src/src/lua.c -L"$prefix/lib" -llua51 -static-libgcc
mkdir -p "$prefix/include/lua5.1"
cp lua-src/src/lua.h lua-src/src/luaconf.h lua-src/src/lualib.h lua-src/src/lauxlib.h "$prefix/include/lua5.1/"
touch "$prefix/.done"
