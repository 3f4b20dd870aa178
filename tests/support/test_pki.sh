#!/bin/bash
# The openssl steps the test PKIs share, sourced by the scripts that make
# them: a folder holding a test CA's database, its configuration, the CA and
# the certificates it issues, and what openssl says about a certificate.

# Prints a failed command's output, which is otherwise kept quiet.
quiet() { "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; "$@"; exit 1; }; }

# pki_start <output folder>: an empty folder with the CA's database; the
# working folder from here on.
pki_start() {
  rm -rf "$1"
  mkdir -p "$1/ca/newcerts"
  cd "$1"
  touch ca/index.txt
}

# pki_config [lines before the first section]: writes ca.cnf, with the
# sections read from standard input added at its end.
pki_config() {
  {
    if [ -n "${1:-}" ]; then printf '%s\n' "$1"; fi
    cat <<'CNF'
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
    cat
  } > ca.cnf
}

# pki_ca <subject>: the self-signed CA, ca.key and ca.pem.
pki_ca() {
  quiet openssl req -x509 -config ca.cnf -newkey rsa:2048 -nodes -keyout ca.key -sha256 -days 3650 \
    -subj "$1" -extensions ca_ext -out ca.pem
}

# pki_issue <name> <serial hex> <subject> <extensions> <start> <end> [key] [request section]
# Issues <name>.pem and <name>.der; key is rsa:<bits> (rsa:2048 unless
# told) or ec (P-256). A "+" in the subject joins the values of one RDN.
pki_issue() {
  local name=$1 serial=$2 subject=$3 ext=$4 start=$5 end=$6 key=${7:-rsa:2048} section=${8:-req}
  echo "$serial" > ca/serial
  if [ "$key" = ec ]; then
    quiet openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$name.key"
  else
    quiet openssl genpkey -algorithm RSA -pkeyopt "rsa_keygen_bits:${key#rsa:}" -out "$name.key"
  fi
  quiet openssl req -new -config ca.cnf -section "$section" -key "$name.key" -utf8 -multivalue-rdn -subj "$subject" \
    -out "$name.csr"
  quiet openssl ca -batch -config ca.cnf -preserveDN -notext -in "$name.csr" -out "$name.pem" \
    -extensions "$ext" -startdate "$start" -enddate "$end"
  openssl x509 -in "$name.pem" -outform DER -out "$name.der"
}

# pki_name <pem> subject|issuer [name options]: the name as openssl writes
# it with ", " and " + " between the parts, nothing escaped.
pki_name() {
  openssl x509 -in "$1" -noout "-$2" -nameopt "sep_comma_plus_space,utf8${3:+,$3}" | sed "s/^$2=//"
}

# The fact lines serial= not_before= not_after= (times in UTC as
# "YYYY-MM-DD hh:mm:ss").
pki_serial_and_validity() {
  echo "serial=$(openssl x509 -in "$1" -noout -serial | sed 's/^serial=//')"
  echo "not_before=$(openssl x509 -in "$1" -noout -startdate -dateopt iso_8601 | sed 's/^notBefore=//; s/Z$//')"
  echo "not_after=$(openssl x509 -in "$1" -noout -enddate -dateopt iso_8601 | sed 's/^notAfter=//; s/Z$//')"
}

# The fact line ski= (empty without a subject key identifier).
pki_ski() {
  echo "ski=$(openssl x509 -in "$1" -noout -ext subjectKeyIdentifier 2>/dev/null | sed -n '2s/[ :]//gp')"
}
