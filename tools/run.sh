#!/usr/bin/env bash
# The main job: builds varnel for Linux and runs a whole certificate
# enrollment through it, the way a bank's page does, with the test
# authority (tests/support/test_ca.sh) in the place of the bank's:
#   1. a double certificate request (signing key and temporary key),
#   2. the authority issues the signing certificate, and the encryption
#      certificate with its key in an encrypted envelope,
#   3. both are installed through varnel,
#   4. varnel lists the certificates it now holds.
# Everything lives in a demo folder of the build (not the user's own stores).
#   tools/run.sh [--sm2]       the enrollment (RSA 2048 by default)
#   tools/run.sh REQUEST...    answers the given request texts instead
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# A build folder of its own: the test command configures its folders otherwise.
build=${BUILD_DIR:-$root/build}/run
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -DVARNEL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target varnel nmclient >/dev/null
client=("$build/tools/nmclient/nmclient" "$build/host/varnel")
if [ $# -gt 0 ] && [ "$1" != --sm2 ]; then
  exec "${client[@]}" "$@"
fi

provider="Microsoft Enhanced Cryptographic Provider v1.0" algorithm=RSA bits=2048
if [ "${1:-}" = --sm2 ]; then
  provider="Varnel SM2 Software Cryptographic Provider" algorithm=SM2 bits=256
fi
subject="CN=Demo Customer,OU=Online Banking,O=Varnel Demo,C=CN"
demo="$build/demo"
rm -rf "$demo"
mkdir -p -m 0700 "$demo/user" "$demo/machine" "$demo/registry" "$demo/tmp"
# The installation's dump goes to the temporary folder: the demo's own.
export VARNEL_DATA_DIR="$demo/user" VARNEL_MACHINE_DATA_DIR="$demo/machine" VARNEL_REGISTRY_DIR="$demo/registry" TMPDIR="$demo/tmp"

# The "result" text of the response to the function named, from the client's output.
result() {
  grep -F "\"function\":\"$1\"" | head -1 | sed -n 's/.*"result":"\([^"]*\)".*/\1/p' | sed 's/\\r\\n/\n/g'
}
# Fails with the response when the function did not answer with code 0.
check() {
  local line
  line=$(grep -F "\"function\":\"$1\"" <<< "$2" | head -1)
  grep -q '"errorcode":0,' <<< "$line" || { echo "  $1 failed: $line"; exit 1; }
}
settings() {
  printf '{"function":"ZUVO_SetCSPInfo","params":[%s,"%s"]}\n{"function":"ZUVO_SetKeyAlgorithm","params":["%s"]}\n' \
    "$bits" "$provider" "$algorithm"
}

echo "Enrollment of \"$subject\" with $algorithm keys in \"$provider\"."
echo "1. varnel makes a signing key and a temporary key and the certificate request."
answers=$({ settings; printf '{"function":"ZUVO_PKCS10CertRequisition","params":["%s",2,1]}\n' "$subject"
  echo '{"function":"ZUVO_GetContainer","params":[]}'; } | "${client[@]}" 2> /dev/null)
check ZUVO_PKCS10CertRequisition "$answers"
result ZUVO_PKCS10CertRequisition <<< "$answers" > "$demo/request.txt"
container=$(result ZUVO_GetContainer <<< "$answers")
echo "   The keys are in the key container $container; the request has $(wc -c < "$demo/request.txt") characters."

echo "2. The test authority checks the request and issues two certificates."
authority=("$root/tests/support/test_ca.sh" "$demo/authority")
"${authority[@]}" init
"${authority[@]}" sign "$demo/request.txt" "$subject" "$demo/sign"
"${authority[@]}" encrypt "$demo/request.txt" "$subject" "$bits" "$demo/encrypt"
serial() { openssl x509 -in "$1" -noout -serial | sed 's/serial=//'; }
echo "   Signing certificate, serial $(serial "$demo/sign.pem"), for the request's signing key."
echo "   Encryption certificate, serial $(serial "$demo/encrypt.pem"), for a key the authority made;"
echo "   that key travels in an envelope only the temporary key opens ($(wc -c < "$demo/encrypt.envelope") characters)."

echo "3. varnel installs both certificates; the envelope's key replaces the temporary key."
answers=$({ settings
  printf '{"function":"ZUVO_ImportSignCert","params":[2,"%s","%s"]}\n' "$(cat "$demo/sign.b64")" "$container"
  printf '{"function":"ZUVO_ImportEncryptCert","params":["%s","%s","%s",1]}\n' "$(cat "$demo/encrypt.envelope")" \
    "$(cat "$demo/encrypt.b64")" "$container"; } | "${client[@]}" 2> /dev/null)
check ZUVO_ImportSignCert "$answers"
echo "   The signing certificate is installed."
check ZUVO_ImportEncryptCert "$answers"
echo "   The encryption certificate and its key are installed."

echo "4. The certificates varnel now lists (subject; serial; valid from; valid to; provider):"
answers=$(echo '{"function":"ZUVO_GetAllCertInfo","params":[]}' | "${client[@]}" 2> /dev/null)
check ZUVO_GetAllCertInfo "$answers"
result ZUVO_GetAllCertInfo <<< "$answers" | sed 's/||/\n/g' | sed 's/^/   /'
echo "Done: the customer holds a signing certificate and an encryption certificate, each with its key."
