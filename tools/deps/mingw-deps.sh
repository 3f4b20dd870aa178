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

. "$(dirname "$0")/debian-source.sh"
cd "$work"
debian_source cjson "$work/cjson-src"
debian_source lua5.1 "$work/lua-src"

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
