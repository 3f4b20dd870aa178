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
source "$(dirname "${BASH_SOURCE[0]}")/../../support/test_pki.sh"
pki_start "$1"
pki_config 'oid_section = new_oids
[new_oids]
testAttribute = 1.2.3.4.5' <<'CNF'
[teletex_req]
distinguished_name = dn
string_mask = nombstr
[email_ext]
keyUsage = digitalSignature
subjectAltName = email:alt.user@example.com
CNF
pki_ca "/C=CN/O=Varnel Test/CN=Varnel Store Test CA"
openssl x509 -in ca.pem -outform DER -out ca.der

pki_issue user A0000001 "/C=CN/O=Acme, Inc./OU=R&D Dept/CN=Test User/emailAddress=test.user@example.com" \
  user_ext 20200101000000Z 20400101000000Z
pki_issue second 01 "/C=CN/O=Second Org/CN=Second User" user_ext 20210615123045Z 20391231235959Z
pki_issue nokey 7F "/C=CN/O=Acme, Inc./CN=No Key User" bare_ext 20200101000000Z 20400101000000Z
pki_issue expired 00FF "/C=CN/O=Old Org/CN=Expired User" user_ext 20100101000000Z 20110101000000Z
# Every attribute the platform has a label for, and two it has none for.
attributes="/DC=com/DC=example/C=CN/ST=Beijing/L=Haidian/street=1 Main Street/O=Attr Org/OU=Unit"
attributes+="/title=Engineer/GN=Given/SN=Family/initials=I.J./serialNumber=SN-42/UID=uid-7"
attributes+="/testAttribute=custom value/CN=Attribute User"
pki_issue attributes 1234 "$attributes" user_ext 20200101000000Z 20400101000000Z
pki_issue quoting 2001 "/C=CN/O=Say \"Hi\"/OU= padded /L=#hash/ST=a;b/CN=x=y\\+z" bare_ext 20200101000000Z 20400101000000Z
pki_issue multivalued 3001 "/C=CN/O=Multi Org/CN=Multi Name+OU=Multi Unit" bare_ext 20200101000000Z 20400101000000Z
pki_issue email 4001 "/C=CN/L=Mail Town" email_ext 20200101000000Z 20400101000000Z
pki_issue eckey 5001 "/C=CN/O=EC Org/CN=EC User" user_ext 20200101000000Z 20400101000000Z ec
# A Teletex string of 8-bit (Latin-1) characters.
pki_issue teletex 6001 "/C=CN/O=R&D Zürich/CN=Teletex User" bare_ext 20200101000000Z 20400101000000Z rsa:2048 teletex_req

# The bundle: CA first, then the users, in this order.
openssl crl2pkcs7 -nocrl -certfile ca.pem -certfile user.pem -certfile second.pem -certfile nokey.pem \
  -outform DER -out bundle.p7b

# The names with attribute types as dotted numbers.
name() { pki_name "$1" "$2" "oid$3"; }

facts() {
  local name=$1 pem=$2
  {
    echo "subject_x500_rev=$(name "$pem" subject ,dn_rev)"
    echo "subject_x500=$(name "$pem" subject "")"
    echo "subject_simple_rev=$(name "$pem" subject ,dn_rev,nofname)"
    echo "issuer_x500_rev=$(name "$pem" issuer ,dn_rev)"
    pki_serial_and_validity "$pem"
    echo "sha1=$(openssl x509 -in "$pem" -noout -fingerprint -sha1 | sed 's/^.*=//; s/://g')"
    echo "key_bits=$(openssl x509 -in "$pem" -noout -text | sed -n 's/.*Public-Key: (\([0-9]*\) bit).*/\1/p')"
    pki_ski "$pem"
  } > "$name.facts"
}
facts ca ca.pem
for n in user second nokey expired attributes quoting multivalued email eckey teletex; do facts "$n" "$n.pem"; done
