#!/bin/bash
# Judges the certificate requests that the agent tests obtained through the
# host, with OpenSSL's command line. One sub-folder per request:
#   request.txt  the "result" text of the response
#   kind         single | double
#   algorithm    rsa | sm2
#   digest       OpenSSL's digest name: sha1, md5 or sm3
#   subject.txt  the subject as OpenSSL writes it in RFC 2253 form
#   done         written last
# Single requests: `openssl req -verify`, whose verdict line is read (its
# exit code does not tell). Double requests carry their attribute values
# without a SET, which `openssl req` cannot load: their signature is checked
# with `openssl dgst -verify` over the request info instead.
#
#   judge_requests.sh FOLDER MINIMUM
set -u
folder=${1:?usage: judge_requests.sh FOLDER MINIMUM}
minimum=${2:?usage: judge_requests.sh FOLDER MINIMUM}
source "$(dirname "${BASH_SOURCE[0]}")/../support/request_judge.sh"

for dir in "$folder"/*/; do
  [ -f "$dir/done" ] || continue
  case_name=$(basename "$dir")
  checked=$((checked + 1))
  before=$failures
  kind=$(cat "$dir/kind") algorithm=$(cat "$dir/algorithm") digest=$(cat "$dir/digest")
  der="$work/$case_name.der"
  # The text: Base64 in lines of 64 characters, CR LF between them.
  awk 'BEGIN { RS = "\r\n" } { if (NR > 1 && prev != 64) bad = 1; prev = length($0) } END { exit bad || prev > 64 }' \
    "$dir/request.txt" || fail "request text is not in lines of 64 characters"
  tr -d '\r\n' < "$dir/request.txt" | base64 -d > "$der" 2> /dev/null || { fail "request text is not Base64"; continue; }
  read -r info_off _ info_hl info_len <<< "$(elements "$der" 1 | head -1)"
  mapfile -t info_parts < <(elements "$der" 2 "$info_off" $((info_off + info_hl + info_len)))
  if [ "$kind" = single ]; then
    [ ${#info_parts[@]} -eq 3 ] || fail "single request info has ${#info_parts[@]} elements, not 3"
    opts=()
    [ "$algorithm" = sm2 ] && opts=(-vfyopt distid:1234567812345678)
    verdict=$(openssl req -verify -noout -inform DER -in "$der" "${opts[@]}" 2>&1 | grep -i "verify")
    [ "$verdict" = "Certificate request self-signature verify OK" ] || fail "openssl req -verify: $verdict"
    subject=$(openssl req -noout -subject -nameopt RFC2253 -inform DER -in "$der" 2>&1)
    [ "$subject" = "subject=$(cat "$dir/subject.txt")" ] || fail "subject: $subject"
    text=$(openssl req -noout -text -inform DER -in "$der" 2>&1)
  else
    grep -q "cont \[ 0 \]" <<< "$(openssl asn1parse -inform DER -in "$der")" || fail "double request without attributes"
    text=""
  fi
  verdict=$(verify_info_signature "$der" "$work/info" "$digest" "$algorithm")
  [ "$verdict" = "Verified OK" ] || fail "signature over the request info: $verdict"
  # The judge must turn down a changed request.
  cp "$work/info" "$work/info.good"
  printf '\x01' | dd of="$work/info" bs=1 seek=20 conv=notrunc 2> /dev/null
  opts=()
  [ "$algorithm" = sm2 ] && opts=(-sigopt distid:1234567812345678)
  verdict=$(openssl dgst "-$digest" -verify "$work/pub.pem" "${opts[@]}" -signature "$work/sig" "$work/info" 2>&1)
  [ "$verdict" != "Verified OK" ] || fail "a changed request still verifies"
  if [ "$kind" = single ]; then
    case "$algorithm/$digest" in
      rsa/sha1) expected=sha1WithRSAEncryption ;;
      rsa/md5) expected=md5WithRSAEncryption ;;
      sm2/sm3) expected=SM2-with-SM3 ;;
      *) expected=unknown ;;
    esac
    grep -q "Signature Algorithm: $expected" <<< "$text" || fail "signature algorithm is not $expected"
  fi
  [ "$failures" -eq "$before" ] && echo "ok   $case_name ($kind $algorithm $digest)"
done

judge_summary judged "$minimum"
