#!/bin/bash
# RSA keys made with the openssl command line, and openssl's own
# PRIVATEKEYBLOB of each (MSBLOB), the judge of our RSAPrivateKey-to-blob
# conversion: <name>.der (RSAPrivateKey) and <name>.blob.
#   rsa1024, rsa2048   exponent 65537
#   rsa1024e3          exponent 3
#   rsa1024short       a coefficient one octet shorter than a prime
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

# About one key in 256 has a coefficient below 2^504.
for ((i = 0; i < 4000; i++)); do
  key rsa1024short 1024 65537
  length=$(openssl asn1parse -inform DER -in rsa1024short.der | sed -n '10s/.*l= *\([0-9]*\) prim.*:\(..\).*/\1 \2/p')
  case $length in
    "63 "*) exit 0 ;;
    "64 00") exit 0 ;;
  esac
done
echo "no key with a short coefficient in 4000 tries" >&2
exit 1
