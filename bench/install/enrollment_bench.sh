#!/bin/bash
# (c) A whole enrollment through varnel against the same steps done by
# openssl commands, both RSA-2048 with an RSA-1024 temporary key. The
# authority's part (tests/support/test_ca.sh) is the same for both and not
# timed.
#   ours:      one varnel session for the double request, one for the
#              signing certificate, the encryption import and the listing
#   reference: openssl makes the signing and temporary keys and the request;
#              after the authority it decrypts the session key and the
#              private key, stores both keys (PKCS#8) and certificates
#              and lists them
#   enrollment_bench.sh VARNEL NMCLIENT TEST_CA [runs]
set -euo pipefail
varnel=${1:?VARNEL} nmclient=${2:?NMCLIENT} ca=${3:?TEST_CA} runs=${4:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VARNEL_DATA_DIR="$work/user" VARNEL_MACHINE_DATA_DIR="$work/machine" VARNEL_REGISTRY_DIR="$work/registry"
mkdir -p "$VARNEL_DATA_DIR" "$VARNEL_MACHINE_DATA_DIR" "$VARNEL_REGISTRY_DIR"
bash "$ca" "$work/ca" init
subject="CN=Bench Customer,O=Varnel,C=CN"
provider="Microsoft Enhanced Cryptographic Provider v1.0"
settings='{"function":"ZUVO_SetCSPInfo","params":[2048,"'"$provider"'"]}
{"function":"ZUVO_SetKeyAlgorithm","params":["RSA"]}'

now() { date +%s%N; }
ms() { echo $((($2 - $1) / 1000)) | awk '{ printf "%.1f", $1 / 1000 }'; }
result() { grep -F "\"function\":\"$1\"" | sed -n 's/.*"result":"\([^"]*\)".*/\1/p' | sed 's/\\r\\n/\n/g'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }'; }

ours=() reference=()
for ((i = 0; i < runs; i++)); do
  d="$work/run$i"
  mkdir -p "$d"
  # ours
  t0=$(now)
  answers=$(printf '%s\n%s\n%s\n' "$settings" '{"function":"ZUVO_PKCS10CertRequisition","params":["'"$subject"'",2,1]}' \
    '{"function":"ZUVO_GetContainer","params":[]}' | "$nmclient" "$varnel" 2> /dev/null)
  t1=$(now)
  result ZUVO_PKCS10CertRequisition <<< "$answers" > "$d/request.txt"
  container=$(result ZUVO_GetContainer <<< "$answers")
  bash "$ca" "$work/ca" sign "$d/request.txt" "$subject" "$d/sign"
  bash "$ca" "$work/ca" encrypt "$d/request.txt" "$subject" 2048 "$d/encrypt"
  t2=$(now)
  answers=$(printf '%s\n%s\n%s\n%s\n' "$settings" \
    '{"function":"ZUVO_ImportSignCert","params":[2,"'"$(cat "$d/sign.b64")"'","'"$container"'"]}' \
    '{"function":"ZUVO_ImportEncryptCert","params":["'"$(cat "$d/encrypt.envelope")"'","'"$(cat "$d/encrypt.b64")"'","'"$container"'",1]}' \
    '{"function":"ZUVO_GetAllCertInfo","params":[]}' | "$nmclient" "$varnel" 2> /dev/null)
  t3=$(now)
  [ "$(grep -c '"errorcode":0,' <<< "$answers")" -eq 5 ] || { echo "an import failed: $answers" >&2; exit 1; }
  ours+=($(( (t1 - t0) + (t3 - t2) )))

  # reference, with the authority's encryption key of this run
  t0=$(now)
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$d/ref.sign.key" 2> /dev/null
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out "$d/ref.temp.key" 2> /dev/null
  openssl req -new -key "$d/ref.sign.key" -subj "/C=CN/O=Varnel/CN=Bench Customer" -out "$d/ref.csr" 2> /dev/null
  t1=$(now)
  openssl rand 24 > "$d/ref.session"
  openssl pkeyutl -encrypt -inkey "$d/ref.temp.key" -pkeyopt rsa_padding_mode:pkcs1 -in "$d/ref.session" \
    -out "$d/ref.session.enc"
  openssl rsa -in "$d/encrypt.key.pem" -traditional -outform DER -out "$d/ref.private.der" 2> /dev/null
  openssl enc -des-ede3 -K "$(od -An -v -tx1 "$d/ref.session" | tr -d ' \n')" -nosalt -in "$d/ref.private.der" \
    -out "$d/ref.private.enc"
  t2=$(now)
  openssl pkeyutl -decrypt -inkey "$d/ref.temp.key" -pkeyopt rsa_padding_mode:pkcs1 -in "$d/ref.session.enc" \
    -out "$d/ref.session.dec"
  openssl enc -d -des-ede3 -K "$(od -An -v -tx1 "$d/ref.session.dec" | tr -d ' \n')" -nosalt \
    -in "$d/ref.private.enc" -out "$d/ref.private.dec"
  openssl pkcs8 -topk8 -nocrypt -in "$d/ref.sign.key" -out "$d/ref.sign.p8"
  openssl pkcs8 -topk8 -nocrypt -inform DER -in "$d/ref.private.dec" -out "$d/ref.encrypt.p8"
  for c in sign encrypt; do openssl x509 -in "$d/$c.pem" -outform DER -out "$d/ref.$c.der"; done
  for c in sign encrypt; do openssl x509 -in "$d/$c.pem" -noout -subject -serial -dates > /dev/null; done
  t3=$(now)
  reference+=($(( (t1 - t0) + (t3 - t2) )))
done
o=$(printf '%s\n' "${ours[@]}" | median)
r=$(printf '%s\n' "${reference[@]}" | median)
printf '(c) whole enrollment, median of %d runs: ours %s ms   openssl commands %s ms   ratio %s\n' "$runs" \
  "$(ms 0 "$o")" "$(ms 0 "$r")" "$(awk -v a="$o" -v b="$r" 'BEGIN { printf "%.2f", a / b }')"
