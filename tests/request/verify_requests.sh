#!/bin/bash
# Checks the certificate requests that the request tests left in a folder,
# with OpenSSL's command line as the independent judge. One sub-folder per
# request: request.txt (the request text as made), subject.txt, algorithm.txt
# (rsa|sm2), signature_algorithm.txt and digest.txt (OpenSSL's names),
# key.hex (the signing key read from the container: RSA modulus or SM2
# 04||X||Y), and for double requests temporary_key.hex and password.txt.
#
# Double requests put their attribute values without a SET around them,
# which OpenSSL cannot load as a request; their signature is checked over
# the extracted request info instead, and their names and key through a
# copy of the request without the attributes.
set -u
folder=${1:?usage: verify_requests.sh FOLDER [MINIMUM]}
minimum=${2:-1}
sm2opt=(-vfyopt distid:1234567812345678)
source "$(dirname "${BASH_SOURCE[0]}")/../support/request_judge.sh"

hex_of() { od -An -v -tx1 "$1" | tr -d ' \n' | tr 'a-f' 'A-F'; }

# DER length octets of a byte count.
der_length() {
  local n=$1
  if ((n < 128)); then printf '%02x' "$n"
  elif ((n < 256)); then printf '81%02x' "$n"
  elif ((n < 65536)); then printf '82%04x' "$n"
  else printf '83%06x' "$n"; fi
}

# Wraps the concatenated files into a SEQUENCE (to stdout, binary).
der_sequence() {
  local total=0 f
  for f in "$@"; do total=$((total + $(stat -c %s "$f"))); done
  printf '30%s' "$(der_length "$total")" | xxd -r -p
  cat "$@"
}

for dir in "$folder"/*/; do
  [ -f "$dir/done" ] || continue
  case_name=$(basename "$dir")
  checked=$((checked + 1))
  failures_before=$failures
  algorithm=$(cat "$dir/algorithm.txt")
  der="$work/$case_name.der"
  tr -d '\r\n' < "$dir/request.txt" | base64 -d > "$der" 2>/dev/null || { fail "request text is not Base64"; continue; }

  # The structure: info, signature algorithm, signature.
  mapfile -t top < <(elements "$der" 1)
  [ ${#top[@]} -eq 3 ] || { fail "request has ${#top[@]} elements, not 3"; continue; }
  read -r info_off _ info_hl info_len <<< "${top[0]}"
  read -r sig_off _ sig_hl sig_len <<< "${top[2]}"
  cut_bytes "$der" "$info_off" $((info_hl + info_len)) "$work/info"
  cut_bytes "$der" $((sig_off + sig_hl + 1)) $((sig_len - 1)) "$work/sig"
  mapfile -t parts < <(elements "$der" 2 "$info_off" $((info_off + info_hl + info_len)))
  double=0
  [ -f "$dir/temporary_key.hex" ] && double=1
  [ ${#parts[@]} -eq $((3 + double)) ] || fail "request info has ${#parts[@]} elements"

  # A request without attributes for the name and key checks.
  read -r v_off _ v_hl v_len <<< "${parts[0]}"
  read -r n_off _ n_hl n_len <<< "${parts[1]}"
  read -r k_off _ k_hl k_len <<< "${parts[2]}"
  cut_bytes "$der" "$v_off" $((v_hl + v_len)) "$work/version"
  cut_bytes "$der" "$n_off" $((n_hl + n_len)) "$work/name"
  cut_bytes "$der" "$k_off" $((k_hl + k_len)) "$work/spki"
  read -r a_off _ a_hl a_len <<< "${top[1]}"
  cut_bytes "$der" "$a_off" $((a_hl + a_len)) "$work/alg"
  der_sequence "$work/version" "$work/name" "$work/spki" > "$work/info3"
  cut_bytes "$der" "$sig_off" $((sig_hl + sig_len)) "$work/sigbits"
  der_sequence "$work/info3" "$work/alg" "$work/sigbits" > "$work/plain.der"

  # Signature: OpenSSL's own request check where it can load the request,
  # and always a check of the signature over the signed bytes.
  if [ "$double" = 0 ]; then
    extra=()
    [ "$algorithm" = sm2 ] && extra=("${sm2opt[@]}")
    verdict=$(openssl req -verify -noout -inform DER -in "$der" "${extra[@]}" 2>&1)
    grep -q "verify OK" <<< "$verdict" || fail "openssl req -verify: $verdict"
  fi
  openssl pkey -pubin -inform DER -in "$work/spki" -out "$work/pub.pem" 2>/dev/null || fail "public key unreadable"
  digest=$(cat "$dir/digest.txt")
  sigopt=()
  [ "$algorithm" = sm2 ] && sigopt=(-sigopt distid:1234567812345678)
  verdict=$(openssl dgst "-$digest" -verify "$work/pub.pem" "${sigopt[@]}" -signature "$work/sig" "$work/info" 2>&1)
  [ "$verdict" = "Verified OK" ] || fail "signature over the request info: $verdict"
  # The judge must reject a changed request.
  cp "$work/info" "$work/info.bad"
  printf '\x01' | dd of="$work/info.bad" bs=1 seek=$((info_hl + 2)) conv=notrunc 2>/dev/null
  verdict=$(openssl dgst "-$digest" -verify "$work/pub.pem" "${sigopt[@]}" -signature "$work/sig" "$work/info.bad" 2>&1)
  [ "$verdict" != "Verified OK" ] || fail "a changed request still verifies"

  # Signature algorithm.
  text=$(openssl req -noout -text -inform DER -in "$work/plain.der" 2>&1)
  expected_alg=$(cat "$dir/signature_algorithm.txt")
  grep -q "Signature Algorithm: $expected_alg" <<< "$text" || fail "signature algorithm is not $expected_alg"

  # Subject in the order of the text (RFC 2253 lists the last RDN first).
  subject=$(openssl req -noout -subject -nameopt RFC2253,-esc_msb -inform DER -in "$work/plain.der" 2>&1)
  [ "$subject" = "subject=$(cat "$dir/subject.txt")" ] || fail "subject '$subject'"

  # The public key is the container's key.
  openssl pkey -pubin -in "$work/pub.pem" -outform DER -out "$work/pub.der"
  key_hex=$(hex_of "$work/pub.der")
  grep -q "$(cat "$dir/key.hex")" <<< "$key_hex" || fail "public key differs from the container's"
  if [ "$algorithm" = sm2 ]; then
    grep -q "id-ecPublicKey" <<< "$text" && grep -q "SM2" <<< "$text" || fail "not an SM2 key: $text"
  fi

  # Attributes: none for single requests; for double ones the challenge
  # password and the temporary key, each value straight after its OID.
  parsed=$(openssl asn1parse -inform DER -in "$der")
  if [ "$double" = 0 ]; then
    grep -q "cont \[ 0 \]" <<< "$parsed" && fail "single request carries attributes"
  else
    grep -q "d=2 .*cont \[ 0 \]" <<< "$parsed" || fail "no attributes element"
    password=$(cat "$dir/password.txt")
    grep -A1 ":challengePassword" <<< "$parsed" | grep -q "d=4 .*PRINTABLESTRING *:$password\$" ||
      fail "challenge password attribute"
    key_row=$(grep -A1 ":1.2.840.113549.1.9.63" <<< "$parsed" | tail -1)
    grep -q "d=4 .*OCTET STRING" <<< "$key_row" || fail "temporary key attribute"
    key_offset=$(sed 's/^ *\([0-9]*\):.*/\1/' <<< "$key_row")
    inner=$(openssl asn1parse -inform DER -in "$der" -strparse "$key_offset")
    grep -q "INTEGER *:01" <<< "$inner" || fail "temporary key version"
    inner_hex=$(sed -n 's/.*OCTET STRING *\[HEX DUMP\]://p' <<< "$inner")
    expected_temp=$(cat "$dir/temporary_key.hex")
    if [ "$algorithm" = sm2 ]; then
      [ "$inner_hex" = "$expected_temp" ] || fail "temporary key differs from the container's exchange key"
    else
      # An RSAPublicKey whose modulus is the exchange key's.
      printf '%s' "$inner_hex" | xxd -r -p > "$work/temp.der"
      temp_modulus=$(openssl rsa -RSAPublicKey_in -inform DER -in "$work/temp.der" -noout -modulus 2>&1)
      [ "$temp_modulus" = "Modulus=$expected_temp" ] || fail "temporary key differs from the container's exchange key"
    fi
  fi
  [ "$failures" -eq "$failures_before" ] && echo "ok   $case_name"
done

judge_summary checked "$minimum"
