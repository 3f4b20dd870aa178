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
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_pki.sh"
pki_start "$1"
pki_config < /dev/null
pki_ca "/C=CN/O=Varnel Agent Test/CN=Varnel Agent Test CA"

# issue <name> <serial hex> <subject> <extensions> <start> <end>
issue() {
  local name=$1
  pki_issue "$@" rsa:1024
  {
    echo "subject_rev=$(pki_name "$name.pem" subject dn_rev)"
    echo "subject_simple_rev=$(pki_name "$name.pem" subject dn_rev,nofname)"
    echo "issuer_rev=$(pki_name "$name.pem" issuer dn_rev)"
    pki_serial_and_validity "$name.pem"
    pki_ski "$name.pem"
  } > "$name.facts"
}

# A serial whose top bit is set, a certificate the tests leave without a
# key-provider property, one without key usage and key identifier, a comma
# inside a value.
issue topbit A0000001 "/C=CN/O=Varnel Agent Test/OU=Unit/CN=Top Bit User" user_ext 20200101000000Z 20401231200000Z
issue nokey 02 "/C=CN/O=Varnel Agent Test/CN=No Key User" user_ext 20210615123045Z 20391231235959Z
issue plain 7F "/C=CN/L=Haidian/O=Varnel Agent Test/CN=Plain User" bare_ext 20220301000000Z 20320301000000Z
issue comma 1234 "/C=CN/O=Acme, Inc./OU=R&D/CN=Comma User" user_ext 20200101000000Z 20400101000000Z
