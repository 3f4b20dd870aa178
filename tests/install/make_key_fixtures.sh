#!/bin/bash
# RSA keys made with the openssl command line, and openssl's own
# PRIVATEKEYBLOB of each (MSBLOB), the judge of our RSAPrivateKey-to-blob
# conversion: <name>.der (RSAPrivateKey) and <name>.blob.
#   rsa1024, rsa2048   exponent 65537
#   rsa1024e3          exponent 3
#   rsa1024short       a coefficient one octet shorter than a prime
#   rsa1024shortd      a private exponent one octet (or more) shorter than the modulus
#   cert.der           a certificate of rsa1024
#   make_key_fixtures.sh FOLDER
set -euo pipefail
out=${1:?usage: make_key_fixtures.sh FOLDER}
rm -rf "$out"
mkdir -p "$out"
cd "$out"

key() {
  local name=$1 bits=$2 exponent=$3
  openssl genpkey -algorithm RSA -pkeyopt "rsa_keygen_bits:$bits" -pkeyopt "rsa_keygen_pubexp:$exponent" \
    -out "$name.pem" 2> /dev/null
  openssl rsa -in "$name.pem" -traditional -outform DER -out "$name.der" 2> /dev/null
  openssl rsa -in "$name.pem" -outform MSBLOB -out "$name.blob" 2> /dev/null
}

key rsa1024 1024 65537
key rsa2048 2048 65537
key rsa1024e3 1024 3

# About one key in 256 has a coefficient below 2^504, and about one in 200
# a private exponent below 2^1016: keep one of each.
found_coefficient=0 found_exponent=0
for ((i = 0; i < 6000 && (found_coefficient == 0 || found_exponent == 0); i++)); do
  key candidate 1024 65537
  mapfile -t lengths < <(openssl asn1parse -inform DER -in candidate.der |
    sed -n 's/.*l= *\([0-9]*\) prim: INTEGER *:\(..\).*/\1 \2/p')
  if [ $found_coefficient = 0 ] && { [ "${lengths[8]%% *}" = 63 ] || [ "${lengths[8]}" = "64 00" ]; }; then
    for f in pem der blob; do cp "candidate.$f" "rsa1024short.$f"; done
    found_coefficient=1
  elif [ $found_exponent = 0 ] && [ "${lengths[3]%% *}" -lt 128 ]; then
    for f in pem der blob; do cp "candidate.$f" "rsa1024shortd.$f"; done
    found_exponent=1
  fi
done
rm -f candidate.*
[ $found_coefficient = 1 ] && [ $found_exponent = 1 ] || { echo "no key with a short coefficient and exponent" >&2; exit 1; }

# A certificate of rsa1024, for the certificate text and its DER check.
openssl req -x509 -new -key rsa1024.pem -subj "/CN=Key Fixture/O=Varnel" -days 3650 -outform DER -out cert.der \
  2> /dev/null
