#!/usr/bin/env bash
# A standalone varnel loads no shared library at start but the C library's,
# and sets up no iostreams: the browser starts a host for every message.
#   usage: start_linkage.sh <varnel>
set -euo pipefail
program=${1:?usage: $0 <varnel>}
status=0
while read -r library; do
  case $library in
    # ld.so is the program's interpreter, loaded in any case.
    libc.so.6 | libm.so.6 | ld-linux-*.so.*) ;;
    *) echo "FAIL: $program needs $library at start"; status=1 ;;
  esac
done < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
# Any reference to the streams' initialiser, defined or imported, means a
# unit that includes <iostream> runs it before main.
if nm "$program" | grep '_ZNSt8ios_base4InitC[12]Ev' >/dev/null; then
  echo "FAIL: $program sets up the iostreams at start"
  status=1
fi
[ $status = 0 ] && echo "PASS: $program starts with the C library alone"
exit $status
