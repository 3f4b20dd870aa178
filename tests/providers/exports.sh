#!/usr/bin/env bash
# Each CSP DLL exports exactly the entry points its interface header declares,
# by their plain names: advapi32 asks for "CPAcquireContext", never for a
# 32-bit __stdcall symbol's "CPAcquireContext@16".
#   exports.sh OBJDUMP INTERFACE_HEADER DLL...
set -euo pipefail
objdump=$1
header=$2
shift 2
declared=$(sed -n 's/^CSP_EXPORT BOOL WINAPI \(CP[A-Za-z]*\)(.*/\1/p' "$header" | sort)
[ "$(wc -l <<<"$declared")" -ge 20 ] || { echo "exports: too few declarations read from $header" >&2; exit 1; }
for dll in "$@"; do
  # objdump -p: the "[Ordinal/Name Pointer] Table" lines are "	[   n] NAME".
  exported=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
  if [ "$exported" != "$declared" ]; then
    echo "exports: $dll exports otherwise than declared:" >&2
    diff <(echo "$declared") <(echo "$exported") >&2 || true
    exit 1
  fi
done
echo "exports: $# DLLs export the $(wc -l <<<"$declared") declared entry points by their plain names"
