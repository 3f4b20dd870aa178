#!/usr/bin/env bash
# Makes the demo deployment data of the trust-chain install: a demo
# production and a demo test authority, RSA and SM2 (SM2 signed with SM3 with
# SM2 and the default distinguishing id), written as the four chain
# documents, and demo retired authorities named by the two
# discarded-certificate tables. A bank puts its own documents and tables in
# this folder instead (README: "Deployment data").
#
#   store/deployment/make_deployment_data.sh [RETIRED_OUT]
#
# Writes, next to this script: ChainRSAOperation.xml (208), ChainSM2Operation.xml
# (209), ChainRSATest.xml (210), ChainSM2Test.xml (211), DiscardedRSA.inc,
# DiscardedSM2.inc. The retired certificates themselves (only the tests need
# them) go to RETIRED_OUT, by default tests/chain/retired.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
retired_out=${1:-$here/../../tests/chain/retired}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$retired_out"

root_days=14600   # 40 years
ca_days=10950     # 30 years
distid=distid:1234567812345678
import_path='SOFTWARE\Microsoft\SystemCertificates\ROOT\Certificates'

ext="$work/ext.cnf"
cat > "$ext" <<'CNF'
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[root]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
CNF

# newkey <algorithm> <out>
newkey() {
  if [ "$1" = sm2 ]; then
    openssl genpkey -algorithm sm2 -out "$2" 2>/dev/null
  else
    openssl genpkey -algorithm rsa -pkeyopt rsa_keygen_bits:2048 -out "$2" 2>/dev/null
  fi
}

# sigargs <algorithm> <digest>: signing options for req and x509
sigargs() {
  if [ "$1" = sm2 ]; then echo "-sm3 -sigopt $distid"; else echo "-$2"; fi
}

# makeroot <algorithm> <digest> <name> <serial hex> <subject>: $work/<name>.{key,pem}
makeroot() {
  newkey "$1" "$work/$3.key"
  # shellcheck disable=SC2046
  openssl req -x509 -new -key "$work/$3.key" $(sigargs "$1" "$2") -subj "$5" -set_serial "0x$4" \
    -days "$root_days" -extensions root -config <(cat /usr/lib/ssl/openssl.cnf "$ext") -out "$work/$3.pem" 2>/dev/null
}

# makeca <algorithm> <digest> <name> <issuer name> <serial hex> <subject> [key]: $work/<name>.pem
makeca() {
  local key=${7:-$work/$3.key}
  [ -f "$key" ] || newkey "$1" "$key"
  local vfy=""
  [ "$1" = sm2 ] && vfy="-vfyopt $distid"
  # shellcheck disable=SC2046
  openssl req -new -key "$key" $(sigargs "$1" "$2") -subj "$6" -out "$work/$3.csr" 2>/dev/null
  # shellcheck disable=SC2046,SC2086
  openssl x509 -req -in "$work/$3.csr" $vfy -CA "$work/$4.pem" -CAkey "$work/$4.key" $(sigargs "$1" "$2") \
    -set_serial "0x$5" -days "$ca_days" -extfile "$ext" -extensions ca -out "$work/$3.pem" 2>/dev/null
}

thumbprint() { openssl x509 -in "$1" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' | tr 'a-f' 'A-F'; }
serial_of() { openssl x509 -in "$1" -noout -serial | sed 's/.*=//'; }
b64() { openssl base64 -A | fold -w 76; echo; }

le32() {
  local v=$1
  printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $(((v >> 8) & 255)))\\x$(printf %02x $(((v >> 16) & 255)))\\x$(printf %02x $(((v >> 24) & 255)))"
}

# entry <id> <file>: one property entry (id, reserved 1, length, data)
entry() {
  le32 "$1"
  le32 1
  le32 "$(stat -c %s "$2")"
  cat "$2"
}

# blob <pem>: the property blob of a root: SHA-1 (3), MD5 (4), then the certificate (32)
blob() {
  local der="$work/blob.der"
  openssl x509 -in "$1" -outform DER -out "$der"
  openssl dgst -sha1 -binary "$der" > "$work/blob.sha1"
  openssl dgst -md5 -binary "$der" > "$work/blob.md5"
  { entry 3 "$work/blob.sha1"; entry 4 "$work/blob.md5"; entry 32 "$der"; }
}

# document <out> <comment> <roots...> -- <intermediates...>
document() {
  local out=$1 comment=$2
  shift 2
  local roots=() cas=() seen=0
  for n in "$@"; do
    if [ "$n" = -- ]; then seen=1; elif [ $seen = 0 ]; then roots+=("$n"); else cas+=("$n"); fi
  done
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo "<!-- $comment -->"
    echo '<root>'
    echo '  <RootCACertificate>'
    for n in "${roots[@]}"; do
      local subject
      subject=$(openssl x509 -in "$work/$n.pem" -noout -subject -nameopt RFC2253 | sed 's/^subject=//')
      echo "    <Certificate SerialNum=\"$(serial_of "$work/$n.pem")\" SubjectDN=\"$subject\">"
      echo "      <ImportPath>$import_path</ImportPath>"
      echo "      <EntryPoint>$(thumbprint "$work/$n.pem")</EntryPoint>"
      echo '      <Content>'
      blob "$work/$n.pem" | b64
      echo '      </Content>'
      echo '    </Certificate>'
    done
    echo '  </RootCACertificate>'
    echo '  <P7bContent>'
    local certfiles=()
    for n in "${roots[@]}" "${cas[@]}"; do certfiles+=(-certfile "$work/$n.pem"); done
    openssl crl2pkcs7 -nocrl "${certfiles[@]}" -outform DER | b64
    echo '  </P7bContent>'
    echo '</root>'
  } > "$out"
}

# authority <algorithm> <prefix> <label> <roots> <intermediates> <out> <comment>
authority() {
  local alg=$1 prefix=$2 label=$3 nroots=$4 ncas=$5 out=$6 comment=$7
  local roots=() cas=()
  for i in $(seq 1 "$nroots"); do
    local digest=sha256
    [ "$alg" = rsa ] && [ "$i" = 1 ] && digest=sha1  # one RSA root signed with SHA-1
    makeroot "$alg" "$digest" "$prefix-root$i" "$(printf '%02X%06X' $((0x50 + i)) $((RANDOM * 7 + i)))" \
      "/C=CN/O=Demo $label Authority/CN=Demo $label Root CA $i"
    roots+=("$prefix-root$i")
  done
  for i in $(seq 1 "$ncas"); do
    local issuer=${roots[$(((i - 1) % nroots))]}
    makeca "$alg" sha256 "$prefix-ca$i" "$issuer" "$(printf '%04X%06X' $((0x1000 + i)) $((RANDOM * 5 + i)))" \
      "/C=CN/O=Demo $label Authority/OU=Issuing/CN=Demo $label CA $i"
    cas+=("$prefix-ca$i")
  done
  document "$here/$out" "$comment" "${roots[@]}" -- "${cas[@]}"
}

authority rsa rsa-op "RSA Operation" 3 8 ChainRSAOperation.xml "Demo RSA production chain: replace with the bank's"
authority sm2 sm2-op "SM2 Operation" 4 14 ChainSM2Operation.xml "Demo SM2 production chain: replace with the bank's"
authority rsa rsa-test "RSA Test" 3 7 ChainRSATest.xml "Demo RSA test chain: replace with the bank's"
authority sm2 sm2-test "SM2 Test" 3 7 ChainSM2Test.xml "Demo SM2 test chain: replace with the bank's"

# Retired authorities. Roots: serials of 10 hex digits; intermediates: 8,
# some with the top bit set (their DER integer gains a leading zero byte).
# retired <algorithm> <table out> <kinds...>: each I is an intermediate of
# the next root; several I before an R share that root.
retired() {
  local alg=$1 out=$2
  shift 2
  local root=1 ca=0 pending=() rows=()
  local label
  label=$(echo "$alg" | tr 'a-z' 'A-Z')
  local org="Demo Retired $label Authority"
  local rootname="$alg-retired-root$root"
  makeroot "$alg" sha256 "$rootname" "$(printf '7%09X' $((root * 4097)))" "/C=CN/O=$org/CN=Retired $label Root $root"
  for kind in "$@"; do
    if [ "$kind" = I ]; then
      ca=$((ca + 1))
      local name="$alg-retired-ca$ca"
      local serial
      serial=$(printf '%X%07X' $((ca % 2 == 1 ? 9 : 3)) $((ca * 65537)))
      makeca "$alg" sha256 "$name" "$rootname" "$serial" "/C=CN/O=$org/OU=Retired/CN=Retired $label CA $ca"
      cp "$work/$name.pem" "$retired_out/$name.pem"
      rows+=("  {I, u\"O=$org, C=CN\", u\"$serial\", u\"CN=Retired $label CA $ca, OU=Retired, O=$org, C=CN\"},")
    else
      cp "$work/$rootname.pem" "$retired_out/$rootname.pem"
      rows+=("  {R, u\"CN=Retired $label Root $root, O=$org, C=CN\", u\"$(thumbprint "$work/$rootname.pem")\", u\"$(serial_of "$work/$rootname.pem" | tr 'A-F' 'a-f')\"},")
      root=$((root + 1))
      rootname="$alg-retired-root$root"
      makeroot "$alg" sha256 "$rootname" "$(printf '7%09X' $((root * 4097)))" "/C=CN/O=$org/CN=Retired $label Root $root"
    fi
  done
  {
    echo "// Discarded $label certificates: demo rows made by make_deployment_data.sh."
    echo "// {I, issuer, serial number, subject} or {R, name, thumbprint, serial number}."
    printf '%s\n' "${rows[@]}"
  } > "$here/$out"
  # For the tests: a second certificate of the first intermediate row (another
  # key, same names and serial), and one with the same names but another serial.
  local first="$alg-retired-ca1"
  local serial1
  serial1=$(serial_of "$retired_out/$first.pem")
  local subject1="/C=CN/O=$org/OU=Retired/CN=Retired $label CA 1"
  makeca "$alg" sha256 "$first-twin" "$alg-retired-root1" "$serial1" "$subject1"
  cp "$work/$first-twin.pem" "$retired_out/$first-twin.pem"
  makeca "$alg" sha256 "$first-other-serial" "$alg-retired-root1" "0ABCDEF1" "$subject1" "$work/$first.key"
  cp "$work/$first-other-serial.pem" "$retired_out/$first-other-serial.pem"
}

retired rsa DiscardedRSA.inc I R I R I R I I R
retired sm2 DiscardedSM2.inc I I R I R I I R
echo "deployment data written to $here, retired certificates to $retired_out"
