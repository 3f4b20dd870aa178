#!/bin/bash
# Makes what the install-mode tests use, with the openssl command line: a
# small test chain for the document cases (a root, intermediates valid,
# expired and not yet valid, an expired root), certificates for the filter
# cases (serials 255 and -1, no key usage), and the committed retired demo
# certificates in DER.
#
#   make_chain_pki.sh <output folder>
#
# Per certificate <name>: <name>.der and <name>.facts (see test_pki.sh).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../support/test_pki.sh"
pki_start "$1"
pki_config <<'CNF'
[inter_ext]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
CNF
pki_ca "/C=CN/O=Varnel Chain Test/CN=Varnel Chain Test Root"
openssl x509 -in ca.pem -outform DER -out ca.der

pki_issue inter 1001 "/C=CN/O=Varnel Chain Test/CN=Chain Test Intermediate" inter_ext 20200101000000Z 20600101000000Z
pki_issue inter_expired 1002 "/C=CN/O=Varnel Chain Test/CN=Expired Intermediate" inter_ext 20100101000000Z 20110101000000Z
pki_issue inter_future 1003 "/C=CN/O=Varnel Chain Test/CN=Future Intermediate" inter_ext 20900101000000Z 20950101000000Z
pki_issue serial255 00FF "/C=CN/O=Varnel Chain Test/CN=Serial 255" bare_ext 20200101000000Z 20600101000000Z
pki_issue nokeyusage 2002 "/C=CN/O=Other Org/CN=No Key Usage" bare_ext 20200101000000Z 20600101000000Z

# Serial -1: the single DER content byte ff.
quiet openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out serialneg.key
quiet openssl req -new -config ca.cnf -key serialneg.key -subj "/C=CN/O=Varnel Chain Test/CN=Serial Minus One" \
  -out serialneg.csr
quiet openssl x509 -req -in serialneg.csr -CA ca.pem -CAkey ca.key -set_serial -1 -days 3650 -sha256 \
  -out serialneg.pem
openssl x509 -in serialneg.pem -outform DER -out serialneg.der

# An expired self-signed root.
quiet openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out oldroot.key
quiet openssl req -new -config ca.cnf -key oldroot.key -subj "/C=CN/O=Varnel Chain Test/CN=Expired Root" -out oldroot.csr
echo 3001 > ca/serial
quiet openssl ca -batch -config ca.cnf -selfsign -keyfile oldroot.key -notext -in oldroot.csr -out oldroot.pem \
  -extensions ca_ext -startdate 20100101000000Z -enddate 20110101000000Z
openssl x509 -in oldroot.pem -outform DER -out oldroot.der

# Look-alikes of the first retired RSA intermediate (its subject, self-signed,
# so its issuer holds the row's issuer text too) whose serials are the
# low-order parts of the row's serial 90010001, or of the filter serial 0102.
quiet openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out lookalike.key
lookalikes=""
for serial in 01 02 0102 010001; do
  quiet openssl req -x509 -new -config ca.cnf -key lookalike.key -set_serial "0x$serial" -days 3650 -sha256 \
    -subj "/C=CN/O=Demo Retired RSA Authority/OU=Retired/CN=Retired RSA CA 1" -extensions ca_ext \
    -out "lookalike$serial.pem"
  openssl x509 -in "lookalike$serial.pem" -outform DER -out "lookalike$serial.der"
  lookalikes="$lookalikes lookalike$serial"
done

# The bundles of the document cases.
openssl crl2pkcs7 -nocrl -certfile ca.pem -certfile inter.pem -certfile inter_future.pem -outform DER -out bundle.p7b
openssl crl2pkcs7 -nocrl -certfile oldroot.pem -certfile inter_expired.pem -outform DER -out bundle_expired.p7b

for n in ca inter inter_expired inter_future serial255 nokeyusage serialneg oldroot $lookalikes; do
  {
    echo "sha1=$(openssl x509 -in "$n.pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')"
    pki_serial_and_validity "$n.pem"
  } > "$n.facts"
done

# The retired demo certificates, in DER with their thumbprints.
mkdir -p retired
for pem in "$here"/retired/*.pem; do
  n=$(basename "$pem" .pem)
  openssl x509 -in "$pem" -outform DER -out "retired/$n.der"
  echo "sha1=$(openssl x509 -in "$pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')" > "retired/$n.facts"
done
