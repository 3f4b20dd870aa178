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

# verify_info_signature <der> <info out> <digest> <rsa|sm2>: checks the
# signature of the request info with the request's own key; leaves the
# info in <info out>, the signature in $work/sig, the key in $work/spki
# and $work/pub.pem, and prints openssl's verdict.
verify_info_signature() {
  local der=$1 info=$2 digest=$3 algorithm=$4
  mapfile -t top < <(elements "$der" 1)
  read -r info_off _ info_hl info_len <<< "${top[0]}"
  read -r sig_off _ sig_hl sig_len <<< "${top[2]}"
  cut_bytes "$der" "$info_off" $((info_hl + info_len)) "$info"
  cut_bytes "$der" $((sig_off + sig_hl + 1)) $((sig_len - 1)) "$work/sig"
  mapfile -t parts < <(elements "$der" 2 "$info_off" $((info_off + info_hl + info_len)))
  read -r k_off _ k_hl k_len <<< "${parts[2]}"
  cut_bytes "$der" "$k_off" $((k_hl + k_len)) "$work/spki"
  openssl pkey -pubin -inform DER -in "$work/spki" -out "$work/pub.pem" 2> /dev/null || { echo "key unreadable"; return; }
  local opts=()
  [ "$algorithm" = sm2 ] && opts=(-sigopt distid:1234567812345678)
  openssl dgst "-$digest" -verify "$work/pub.pem" "${opts[@]}" -signature "$work/sig" "$info" 2>&1
}

# judge_summary <verb> <minimum>: the tally; fails when fewer than minimum
# cases were seen or any failed.
judge_summary() {
  echo "$checked requests $1, $failures failures"
  [ "$checked" -ge "$2" ] || { echo "expected at least $2 requests"; exit 1; }
  [ "$failures" -eq 0 ]
}
