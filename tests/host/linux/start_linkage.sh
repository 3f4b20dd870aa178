#!/usr/bin/env bash
# What varnel loads and sets up before main: no shared library but those
# named (a standalone build: the C library's alone), no iostreams, and none
# of OpenSSL, SQLite or pugixml, which the library of its backends brings on
# first use. The browser starts a host for every message.
#   usage: start_linkage.sh <varnel> <library allowed at start>...
set -euo pipefail
program=${1:?usage: $0 <varnel> <library>...}
shift
status=0
while read -r library; do
  allowed=0
  # ld.so is the program's interpreter, loaded in any case.
  for name in "$@" 'ld-linux-*.so.*'; do
    # shellcheck disable=SC2053
    [[ $library == $name ]] && allowed=1
  done
  [ $allowed = 1 ] || { echo "FAIL: $program needs $library at start"; status=1; }
done < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
symbols=$(nm "$program")
# Any reference to the streams' initialiser, defined or imported, means a
# unit that includes <iostream> runs it before main.
if grep '_ZNSt8ios_base4InitC[12]Ev' >/dev/null <<<"$symbols"; then
  echo "FAIL: $program sets up the iostreams at start"
  status=1
fi
for symbol in OPENSSL_init_crypto sqlite3_initialize _ZN4pugi12xml_documentC1Ev; do
  if grep -E " $symbol(@.*)?\$" >/dev/null <<<"$symbols"; then
    echo "FAIL: $program holds or imports $symbol"
    status=1
  fi
done
[ $status = 0 ] && echo "PASS: $program starts with $* alone"
exit $status
