#!/bin/bash
# Makes the certificates of the browser client-authentication tests with the
# openssl command line: a root (ca.pem, ca.der), the loopback server's
# certificate under it (server.pem, server.key) and a user's certificate for
# client authentication (user.der) with its key as the platform's private-key
# blob (user.blob) and, for NSS's own database, as PKCS#12 (user.p12, no password).
# A stranger's certificate (stranger.der, stranger.blob) comes from another
# authority that bears the root's name but has a key of its own: the browsers
# offer it to a server that asks for the root, which must refuse it.
#
#   make_client_auth_pki.sh <output folder>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../support/test_pki.sh"
pki_start "$1"
pki_config <<'CNF'
[server_ext]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
[client_ext]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = clientAuth
subjectKeyIdentifier = hash
CNF
pki_ca "/C=CN/O=Varnel Browser Test/CN=Varnel Browser Test Root"
openssl x509 -in ca.pem -outform DER -out ca.der
pki_issue server 1001 "/C=CN/O=Varnel Browser Test/CN=localhost" server_ext 20200101000000Z 20451231000000Z
pki_issue user 2002 "/C=CN/O=Varnel Browser Test/CN=Varnel Browser Test User" client_ext 20200101000000Z 20451231000000Z
quiet openssl rsa -in user.key -outform MSBLOB -out user.blob
quiet openssl pkcs12 -export -in user.pem -inkey user.key -name "Varnel Browser Test User" -passout pass: -out user.p12
(
  pki_start stranger-ca
  cp ../ca.cnf .
  pki_ca "/C=CN/O=Varnel Browser Test/CN=Varnel Browser Test Root"
  pki_issue stranger 3003 "/C=CN/O=Varnel Browser Test/CN=Varnel Browser Test Stranger" client_ext 20200101000000Z \
    20451231000000Z
  cp stranger.der ..
  quiet openssl rsa -in stranger.key -outform MSBLOB -out ../stranger.blob
)
