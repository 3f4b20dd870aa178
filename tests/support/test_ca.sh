#!/bin/bash
# A small certificate authority on the openssl command line, answering the
# certificate requests of varnel as a bank's authority does: signing
# certificates for the request's own key, and encryption certificates whose
# key the authority makes and returns in the encrypted envelope varnel
# imports.
#
#   test_ca.sh DIR init
#       a new authority in DIR (an RSA root).
#   test_ca.sh DIR sign REQUEST SUBJECT OUT
#       checks the request's signature and issues a signing certificate for
#       its key: OUT.pem, OUT.der, OUT.b64 (Base64 on one line), OUT.serial
#       (lower-case hexadecimal), and OUT.done when all is written.
#   test_ca.sh DIR encrypt REQUEST SUBJECT BITS OUT [c1c2c3] [session32]
#       for a double request: a new key pair (RSA of BITS bits, or SM2 for
#       an SM2 request), its certificate (OUT.pem, .der, .b64), the key
#       (OUT.key.pem) and the envelope text (OUT.envelope).
# REQUEST is a file holding the Base64 request text; SUBJECT the subject as
# the page wrote it ("CN=Alice,O=Bank,C=CN", most specific part first).
#
# Envelope: four fields of 16 decimal digits (device type 0, encrypt type 1,
# session-key type 306 for RSA or 0 for SM2, element length) and two counted
# Base64 elements with a comma after every 64 characters and at the end.
# Each element is SEQUENCE { INTEGER 1, OCTET STRING payload }:
#   RSA: the 24-octet 3DES session key encrypted with PKCS#1 v1.5 to the
#        request's temporary key (most significant byte first), and the
#        RSAPrivateKey encrypted with 3DES-ECB (PKCS#5 padding).
#        session32: a 32-octet session key whose first 24 octets are the key.
#        Also OUT.probe and OUT.probe.enc: a random message and its PKCS#1
#        v1.5 encryption to the certificate's key, which only the imported
#        key decrypts; OUT.session and OUT.private.der, the envelope's
#        secrets in the clear, for tests that look for them where they must
#        not be.
#   SM2: no session key; the 32-octet private scalar SM2-encrypted to the
#        temporary key, as C1 (x || y) || C3 || C2, or C1 || C2 || C3 with
#        the c1c2c3 option.
set -euo pipefail
# Started from Windows programs under Wine too, whose PATH is not ours.
PATH=/usr/bin:/bin
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/test_pki.sh"
source "$here/request_judge.sh"

dir=${1:?usage: test_ca.sh DIR init|sign|encrypt ...}
command=${2:?usage: test_ca.sh DIR init|sign|encrypt ...}
shift 2

readonly kSm2Spki=3059301306072a8648ce3d020106082a811ccf5501822d034200
readonly kTemporaryKeyOid=1.2.840.113549.1.9.63

hex() { od -An -v -tx1 | tr -d ' \n'; }
unhex() { xxd -r -p; }

# The request text (Base64 in lines) as DER in $work/req.der.
load_request() {
  tr -d '\r\n' < "$1" | base64 -d > "$work/req.der" || { echo "the request is not Base64" >&2; exit 1; }
}

# rsa or sm2, by the request's public-key algorithm.
request_algorithm() {
  if openssl asn1parse -inform DER -in "$work/req.der" | grep -q ':rsaEncryption'; then echo rsa; else echo sm2; fi
}

# "CN=Alice,O=Bank,C=CN" as openssl's "/C=CN/O=Bank/CN=Alice".
openssl_subject() {
  local IFS=, parts out=""
  read -ra parts <<< "$1"
  for ((i = ${#parts[@]} - 1; i >= 0; i--)); do out+="/${parts[i]}"; done
  echo "$out"
}

# The request's signature must hold, as any authority checks; its key
# ends in $work/pub.pem.
check_request() {
  local algorithm digest=sha1 verdict
  algorithm=$(request_algorithm)
  if [ "$algorithm" = sm2 ]; then
    digest=sm3
  elif openssl asn1parse -inform DER -in "$work/req.der" | grep -q ':md5WithRSAEncryption'; then
    digest=md5
  fi
  verdict=$(verify_info_signature "$work/req.der" "$work/info" "$digest" "$algorithm")
  [ "$verdict" = "Verified OK" ] || { echo "request signature: $verdict" >&2; exit 1; }
}

serial=0
# issue <public key pem> <subject> <extensions> <out>
issue() {
  # Tests run side by side: one serial each.
  serial=$(flock "$dir/next_serial" sh -c 'n=$(cat "$1"); echo $((n + 1)) > "$1"; echo "$n"' sh "$dir/next_serial")
  (cd "$dir" && quiet openssl x509 -new -force_pubkey "$1" -subj "$(openssl_subject "$2")" -CA ca.pem -CAkey ca.key \
    -set_serial "$serial" -days 365 -sha256 -extfile ca.cnf -extensions "$3" -out "$4.pem")
  openssl x509 -in "$4.pem" -outform DER -out "$4.der"
  base64 -w0 "$4.der" > "$4.b64"
  printf '%x' "$serial" > "$4.serial"
}

# The temporary key of a double request (the content of the inner OCTET
# STRING of the 1.2.840.113549.1.9.63 attribute), in hexadecimal.
temporary_key_hex() {
  local offset
  offset=$(openssl asn1parse -inform DER -in "$work/req.der" | grep -A1 ":$kTemporaryKeyOid" | tail -1 |
    sed -n 's/^ *\([0-9]*\):.*OCTET STRING.*/\1/p')
  [ -n "$offset" ] || { echo "the request carries no temporary key" >&2; exit 1; }
  openssl asn1parse -inform DER -in "$work/req.der" -strparse "$offset" | sed -n 's/.*OCTET STRING *\[HEX DUMP\]://p'
}

# <payload file>: the element text of SEQUENCE { INTEGER 1, OCTET STRING payload }.
element_text() {
  printf 'asn1=SEQUENCE:element\n[element]\nversion=INTEGER:1\npayload=FORMAT:HEX,OCTETSTRING:%s\n' \
    "$(hex < "$1")" > "$work/element.cnf"
  openssl asn1parse -genconf "$work/element.cnf" -noout -out "$work/element.der"
  base64 -w0 "$work/element.der" | sed 's/.\{64\}/&,/g; s/,$//; s/$/,/'
}

field() { printf '%016d' "$1"; }

# envelope <session-key type> <session payload file or ""> <private payload file>
envelope() {
  local session="" private
  [ -n "$2" ] && session=$(element_text "$2")
  private=$(element_text "$3")
  printf '%s%s%s%s%s%s%s' "$(field 0)" "$(field 1)" "$(field "$1")" "$(field ${#session})" "$session" \
    "$(field ${#private})" "$private"
}

# x, y, C3 and C2 of openssl's SM2 ciphertext (DER) as raw hexadecimal fields.
sm2_raw_parts() {
  openssl asn1parse -inform DER -in "$1" | awk -F: '
    /INTEGER/ { v = $NF; while (length(v) < 64) v = "0" v; if (length(v) > 64) v = substr(v, length(v) - 63); print v }
    /OCTET STRING/ { print $NF }'
}

init() {
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  (pki_start "$dir" && pki_config <<'CNF' && pki_ca "/C=CN/O=Varnel Test Authority/CN=Varnel Test Root")
[sign_ext]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, nonRepudiation
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[encrypt_ext]
basicConstraints = CA:false
keyUsage = critical, keyEncipherment, dataEncipherment, keyAgreement
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
  openssl x509 -in "$dir/ca.pem" -outform DER -out "$dir/ca.der"
  echo 4096 > "$dir/next_serial"
}

sign() {
  local request=${1:?REQUEST} subject=${2:?SUBJECT} out=${3:?OUT}
  load_request "$request"
  check_request
  issue "$work/pub.pem" "$subject" sign_ext "$(realpath -m "$out")"
}

encrypt() {
  local request=${1:?REQUEST} subject=${2:?SUBJECT} bits=${3:?BITS} out
  out=$(realpath -m "${4:?OUT}")
  shift 4
  local layout=c1c3c2 session_bytes=24
  for option in "$@"; do
    case $option in
      c1c2c3) layout=c1c2c3 ;;
      session32) session_bytes=32 ;;
      *) echo "unknown option $option" >&2; exit 1 ;;
    esac
  done
  load_request "$request"
  check_request
  local temporary
  temporary=$(temporary_key_hex)
  if [ "$(request_algorithm)" = rsa ]; then
    unhex <<< "$temporary" > "$work/temporary.der"
    quiet openssl rsa -RSAPublicKey_in -inform DER -in "$work/temporary.der" -pubout -out "$work/temporary.pem"
    quiet openssl genpkey -algorithm RSA -pkeyopt "rsa_keygen_bits:$bits" -out "$out.key.pem"
    openssl pkey -in "$out.key.pem" -pubout -out "$work/encrypt.pub.pem"
    openssl rand "$session_bytes" > "$work/session.bin"
    local key_hex
    key_hex=$(head -c 24 "$work/session.bin" | hex)
    quiet openssl pkeyutl -encrypt -pubin -inkey "$work/temporary.pem" -pkeyopt rsa_padding_mode:pkcs1 \
      -in "$work/session.bin" -out "$work/session.enc"
    openssl rsa -in "$out.key.pem" -traditional -outform DER -out "$work/private.der" 2> /dev/null
    openssl enc -des-ede3 -K "$key_hex" -nosalt -in "$work/private.der" -out "$work/private.enc"
    envelope 306 "$work/session.enc" "$work/private.enc" > "$out.envelope"
    cp "$work/session.bin" "$out.session"
    cp "$work/private.der" "$out.private.der"
    openssl rand 32 > "$out.probe"
    quiet openssl pkeyutl -encrypt -pubin -inkey "$work/encrypt.pub.pem" -pkeyopt rsa_padding_mode:pkcs1 \
      -in "$out.probe" -out "$out.probe.enc"
  else
    # The temporary-key structure: 8 header octets, then X and Y fields of
    # 64 octets whose first 32 are the coordinate.
    unhex <<< "$kSm2Spki"04"${temporary:16:64}${temporary:144:64}" > "$work/temporary.der"
    quiet openssl pkey -pubin -inform DER -in "$work/temporary.der" -out "$work/temporary.pem"
    quiet openssl genpkey -algorithm SM2 -out "$out.key.pem"
    openssl pkey -in "$out.key.pem" -pubout -out "$work/encrypt.pub.pem"
    openssl ec -in "$out.key.pem" -outform DER 2> /dev/null | openssl asn1parse -inform DER |
      sed -n '3s/.*\[HEX DUMP\]://p' | unhex > "$work/scalar.bin"
    quiet openssl pkeyutl -encrypt -pubin -inkey "$work/temporary.pem" -in "$work/scalar.bin" -out "$work/sm2.der"
    local parts
    mapfile -t parts < <(sm2_raw_parts "$work/sm2.der")
    if [ "$layout" = c1c3c2 ]; then
      unhex <<< "${parts[0]}${parts[1]}${parts[2]}${parts[3]}" > "$work/private.enc"
    else
      unhex <<< "${parts[0]}${parts[1]}${parts[3]}${parts[2]}" > "$work/private.enc"
    fi
    envelope 0 "" "$work/private.enc" > "$out.envelope"
  fi
  issue "$work/encrypt.pub.pem" "$subject" encrypt_ext "$out"
}

case $command in
  # OUT.done last: under Wine the caller cannot read a Unix program's exit code.
  sign) sign "$@" && touch "$(realpath -m "$3").done" ;;
  encrypt) encrypt "$@" && touch "$(realpath -m "$4").done" ;;
  init) init ;;
  *) echo "unknown command $command" >&2; exit 1 ;;
esac
