#!/bin/bash
# Makes the certificates the certificate-store tests use, with the openssl
# command line: a test CA and the certificates it issues, a PKCS#7 bundle,
# and what openssl itself says about each certificate (the tests compare
# the stores' answers with these).
#
#   make_test_pki.sh <output folder>
#
# Per certificate <name>: <name>.der, and <name>.facts with the lines
#   subject_x500_rev=  subject_x500=  subject_simple_rev=  issuer_x500_rev=
#   serial=  not_before=  not_after=  sha1=  key_bits=  ski=
# (names with numeric OIDs, no escaping; times as "YYYY-MM-DD HH:MM:SS").
set -euo pipefail
out=$1
rm -rf "$out"
mkdir -p "$out/ca/newcerts"
cd "$out"
touch ca/index.txt
cat > ca.cnf <<'CNF'
oid_section = new_oids
[new_oids]
testAttribute = 1.2.3.4.5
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
email_in_dn = yes
preserve = yes
[policy_anything]
commonName = optional
[req]
distinguished_name = dn
[teletex_req]
distinguished_name = dn
string_mask = nombstr
[dn]
[ca_ext]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[user_ext]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment
subjectKeyIdentifier = hash
[email_ext]
keyUsage = digitalSignature
subjectAltName = email:alt.user@example.com
[bare_ext]
basicConstraints = CA:false
subjectKeyIdentifier = none
authorityKeyIdentifier = none
CNF

quiet() { "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; "$@"; exit 1; }; }

quiet openssl req -x509 -config ca.cnf -newkey rsa:2048 -nodes -keyout ca.key -sha256 -days 3650 \
  -subj "/C=CN/O=Varnel Test/CN=Varnel Store Test CA" -extensions ca_ext -out ca.pem
openssl x509 -in ca.pem -outform DER -out ca.der

# issue <name> <serial hex> <subject> <extensions> <start> <end> [key type] [request section]
issue() {
  local name=$1 serial=$2 subject=$3 ext=$4 start=$5 end=$6 key=${7:-rsa:2048} section=${8:-req}
  echo "$serial" > ca/serial
  if [ "$key" = ec ]; then
    quiet openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$name.key"
  else
    quiet openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$name.key"
  fi
  quiet openssl req -new -config ca.cnf -section "$section" -key "$name.key" -utf8 -multivalue-rdn -subj "$subject" -out "$name.csr"
  quiet openssl ca -batch -config ca.cnf -preserveDN -notext -in "$name.csr" -out "$name.pem" \
    -extensions "$ext" -startdate "$start" -enddate "$end"
  openssl x509 -in "$name.pem" -outform DER -out "$name.der"
}

issue user A0000001 "/C=CN/O=Acme, Inc./OU=R&D Dept/CN=Test User/emailAddress=test.user@example.com" \
  user_ext 20200101000000Z 20400101000000Z
issue second 01 "/C=CN/O=Second Org/CN=Second User" user_ext 20210615123045Z 20391231235959Z
issue nokey 7F "/C=CN/O=Acme, Inc./CN=No Key User" bare_ext 20200101000000Z 20400101000000Z
issue expired 00FF "/C=CN/O=Old Org/CN=Expired User" user_ext 20100101000000Z 20110101000000Z
# Every attribute the platform has a label for, and two it has none for.
attributes="/DC=com/DC=example/C=CN/ST=Beijing/L=Haidian/street=1 Main Street/O=Attr Org/OU=Unit"
attributes+="/title=Engineer/GN=Given/SN=Family/initials=I.J./serialNumber=SN-42/UID=uid-7"
attributes+="/testAttribute=custom value/CN=Attribute User"
issue attributes 1234 "$attributes" user_ext 20200101000000Z 20400101000000Z
issue quoting 2001 "/C=CN/O=Say \"Hi\"/OU= padded /L=#hash/ST=a;b/CN=x=y\\+z" bare_ext 20200101000000Z 20400101000000Z
issue multivalued 3001 "/C=CN/O=Multi Org/CN=Multi Name+OU=Multi Unit" bare_ext 20200101000000Z 20400101000000Z
issue email 4001 "/C=CN/L=Mail Town" email_ext 20200101000000Z 20400101000000Z
issue eckey 5001 "/C=CN/O=EC Org/CN=EC User" user_ext 20200101000000Z 20400101000000Z ec
# A Teletex string of 8-bit (Latin-1) characters.
issue teletex 6001 "/C=CN/O=R&D Zürich/CN=Teletex User" bare_ext 20200101000000Z 20400101000000Z rsa:2048 teletex_req

# The bundle: CA first, then the users, in this order.
openssl crl2pkcs7 -nocrl -certfile ca.pem -certfile user.pem -certfile second.pem -certfile nokey.pem \
  -outform DER -out bundle.p7b

# The name of a certificate as openssl writes it: attribute types as dotted
# numbers, ", " and " + " between the parts, nothing escaped.
name() {
  openssl x509 -in "$1" -noout "-$2" -nameopt "sep_comma_plus_space,utf8,oid$3" | sed "s/^$2=//"
}

facts() {
  local name=$1 pem=$2
  {
    echo "subject_x500_rev=$(name "$pem" subject ,dn_rev)"
    echo "subject_x500=$(name "$pem" subject "")"
    echo "subject_simple_rev=$(name "$pem" subject ,dn_rev,nofname)"
    echo "issuer_x500_rev=$(name "$pem" issuer ,dn_rev)"
    echo "serial=$(openssl x509 -in "$pem" -noout -serial | sed 's/^serial=//')"
    echo "not_before=$(openssl x509 -in "$pem" -noout -startdate -dateopt iso_8601 | sed 's/^notBefore=//; s/Z$//')"
    echo "not_after=$(openssl x509 -in "$pem" -noout -enddate -dateopt iso_8601 | sed 's/^notAfter=//; s/Z$//')"
    echo "sha1=$(openssl x509 -in "$pem" -noout -fingerprint -sha1 | sed 's/^.*=//; s/://g')"
    echo "key_bits=$(openssl x509 -in "$pem" -noout -text | sed -n 's/.*Public-Key: (\([0-9]*\) bit).*/\1/p')"
    echo "ski=$(openssl x509 -in "$pem" -noout -ext subjectKeyIdentifier 2>/dev/null | sed -n '2s/[ :]//gp')"
  } > "$name.facts"
}
facts ca ca.pem
for n in user second nokey expired attributes quoting multivalued email eckey teletex; do facts "$n" "$n.pem"; done
