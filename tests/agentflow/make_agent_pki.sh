#!/bin/bash
# Makes the certificates of the agent tests with the openssl command line: a
# test CA and the certificates it issues, each as <name>.der, and what
# openssl itself says about each in <name>.facts:
#   subject_rev= subject_simple_rev= issuer_rev= serial= not_before= not_after= ski=
# (names most specific part first, ", " between parts, nothing escaped;
# times in UTC as "YYYY-MM-DD hh:mm:ss").
#
#   make_agent_pki.sh <output folder>
set -euo pipefail
out=$1
rm -rf "$out"
mkdir -p "$out/ca/newcerts"
cd "$out"
touch ca/index.txt
cat > ca.cnf <<'CNF'
[ca]
default_ca = test_ca
[test_ca]
dir = ./ca
database = $dir/index.txt
new_certs_dir = $dir/newcerts
serial = $dir/serial
certificate = ./ca.pem
private_key = ./ca.key
default_md = sha256
policy = policy_anything
unique_subject = no
preserve = yes
[policy_anything]
commonName = optional
[req]
distinguished_name = dn
[dn]
[ca_ext]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[user_ext]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment
subjectKeyIdentifier = hash
[bare_ext]
basicConstraints = CA:false
subjectKeyIdentifier = none
authorityKeyIdentifier = none
CNF

quiet() { "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; "$@"; exit 1; }; }

quiet openssl req -x509 -config ca.cnf -newkey rsa:2048 -nodes -keyout ca.key -sha256 -days 3650 \
  -subj "/C=CN/O=Varnel Agent Test/CN=Varnel Agent Test CA" -extensions ca_ext -out ca.pem

# issue <name> <serial hex> <subject> <extensions> <start> <end>
issue() {
  local name=$1
  echo "$2" > ca/serial
  quiet openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out "$name.key"
  quiet openssl req -new -config ca.cnf -key "$name.key" -utf8 -subj "$3" -out "$name.csr"
  quiet openssl ca -batch -config ca.cnf -preserveDN -notext -in "$name.csr" -out "$name.pem" \
    -extensions "$4" -startdate "$5" -enddate "$6"
  openssl x509 -in "$name.pem" -outform DER -out "$name.der"
  local names="sep_comma_plus_space,dn_rev,utf8"
  {
    echo "subject_rev=$(openssl x509 -in "$name.pem" -noout -subject -nameopt "$names" | sed 's/^subject=//')"
    echo "subject_simple_rev=$(openssl x509 -in "$name.pem" -noout -subject -nameopt "$names,nofname" | sed 's/^subject=//')"
    echo "issuer_rev=$(openssl x509 -in "$name.pem" -noout -issuer -nameopt "$names" | sed 's/^issuer=//')"
    echo "serial=$(openssl x509 -in "$name.pem" -noout -serial | sed 's/^serial=//')"
    echo "not_before=$(openssl x509 -in "$name.pem" -noout -startdate -dateopt iso_8601 | sed 's/^notBefore=//; s/Z$//')"
    echo "not_after=$(openssl x509 -in "$name.pem" -noout -enddate -dateopt iso_8601 | sed 's/^notAfter=//; s/Z$//')"
    echo "ski=$(openssl x509 -in "$name.pem" -noout -ext subjectKeyIdentifier 2>/dev/null | sed -n '2s/[ :]//gp')"
  } > "$name.facts"
}

# A serial whose top bit is set, a certificate the tests leave without a
# key-provider property, one without key usage and key identifier, a comma
# inside a value.
issue topbit A0000001 "/C=CN/O=Varnel Agent Test/OU=Unit/CN=Top Bit User" user_ext 20200101000000Z 20401231200000Z
issue nokey 02 "/C=CN/O=Varnel Agent Test/CN=No Key User" user_ext 20210615123045Z 20391231235959Z
issue plain 7F "/C=CN/L=Haidian/O=Varnel Agent Test/CN=Plain User" bare_ext 20220301000000Z 20320301000000Z
issue comma 1234 "/C=CN/O=Acme, Inc./OU=R&D/CN=Comma User" user_ext 20200101000000Z 20400101000000Z
