#!/bin/bash
# What the OpenSSL judges of certificate requests share, sourced by them: a
# scratch folder, the tally of cases, and the DER cutting the checks need.
# A judge sets case_name for each case it checks and counts it in checked.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checked=0
failures=0

fail() {
  echo "FAIL $case_name: $*"
  failures=$((failures + 1))
}

# Bytes [offset, offset + count) of a file.
cut_bytes() { tail -c +$(($2 + 1)) "$1" | head -c "$3" > "$4"; }

# asn1parse rows "offset depth header length" of the elements at one depth,
# optionally inside the range [from, to).
elements() {
  local der=$1 depth=$2 from=${3:-0} to=${4:-999999999}
  openssl asn1parse -inform DER -in "$der" |
    sed -n 's/^ *\([0-9]*\):d=\([0-9]*\) *hl= *\([0-9]*\) l= *\([0-9]*\) .*/\1 \2 \3 \4/p' |
    awk -v d="$depth" -v a="$from" -v b="$to" '$2 == d && $1 >= a && $1 < b'
}

# judge_summary <verb> <minimum>: the tally; fails when fewer than minimum
# cases were seen or any failed.
judge_summary() {
  echo "$checked requests $1, $failures failures"
  [ "$checked" -ge "$2" ] || { echo "expected at least $2 requests"; exit 1; }
  [ "$failures" -eq 0 ]
}
