#!/usr/bin/env bash
# Installs the Debian packages with apt-get, checks what they put on the
# machine and that it works, purges them and checks that nothing is left.
#   debian_install.sh DEB_DIR CHROME_ID FIREFOX_ID
# Run as root. Where the kernel allows it, everything happens in a private
# mount and network namespace whose /etc, /usr, /var, /opt, /root and /home
# are copy-on-write layers over the real ones: the packages really install
# there, but the machine itself (and whatever else runs on it) never sees them.
set -euo pipefail
deb_dir=$(cd "$1" && pwd)
chrome_id=$2
firefox_id=$3
here=$(cd "$(dirname "$0")" && pwd)
layered=(etc usr var opt root home)

if [ -z "${VARNEL_PACKAGE_TEST_LAYERS:-}" ] && unshare --mount --net true 2>/dev/null; then
  layers=$(mktemp -d /dev/shm/varnel-package.XXXXXX)
  trap 'rm -rf "$layers"' EXIT
  VARNEL_PACKAGE_TEST_LAYERS=$layers unshare --mount --net --propagation private "$0" "$@"
  exit
fi
if [ -n "${VARNEL_PACKAGE_TEST_LAYERS:-}" ]; then
  ip link set lo up
  for d in "${layered[@]}"; do
    mkdir -p "$VARNEL_PACKAGE_TEST_LAYERS/$d/upper" "$VARNEL_PACKAGE_TEST_LAYERS/$d/work"
    mount -t overlay overlay -o "lowerdir=/$d,upperdir=$VARNEL_PACKAGE_TEST_LAYERS/$d/upper,workdir=$VARNEL_PACKAGE_TEST_LAYERS/$d/work" "/$d"
  done
  echo "package test: in a private namespace over copy-on-write layers of ${layered[*]}"
else
  echo "package test: no private namespace here: installing into the real system"
fi

fail() {
  echo "package test: $*" >&2
  exit 1
}

# Every path below the layered folders, without apt's and dpkg's bookkeeping
# and without this checkout.
snapshot() {
  local dirs=()
  for d in "${layered[@]}"; do dirs+=("/$d"); done
  find "${dirs[@]}" -xdev \( -path "$deb_dir" -o -path "$here" -o -path /var/lib/dpkg -o -path /var/lib/apt \
    -o -path /var/cache -o -path /var/log -o -path /etc/ld.so.cache -o -path /var/tmp \) -prune -o -print 2>/dev/null | sort
}

work=$(mktemp -d /tmp/varnel-package-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
snapshot >"$work/before"

debs=("$deb_dir"/varnel_*.deb "$deb_dir"/lumet_*.deb)
# apt reads local packages as its unprivileged user: give it a readable copy.
cp "${debs[@]}" "$work/"
chmod 755 "$work"
chmod 644 "$work"/*.deb
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$work"/varnel_*.deb "$work"/lumet_*.deb

# The manifests, where each browser looks, naming the installed host and the ids.
expect_manifest() {
  local file=$1 key=$2 allowed=$3
  [ -f "$file" ] || fail "no manifest at $file"
  tr -d ' \n\t' <"$file" >"$work/manifest"
  grep -q '"name":"com.zuvo.varnel"' "$work/manifest" || fail "$file: wrong name: $(cat "$file")"
  grep -q '"path":"/usr/bin/varnel"' "$work/manifest" || fail "$file: wrong path: $(cat "$file")"
  grep -q '"type":"stdio"' "$work/manifest" || fail "$file: wrong type: $(cat "$file")"
  grep -qF "\"$key\":[\"$allowed\"]" "$work/manifest" || fail "$file: does not admit exactly $allowed: $(cat "$file")"
}
for dir in /etc/opt/chrome /etc/chromium /etc/opt/edge; do
  expect_manifest "$dir/native-messaging-hosts/com.zuvo.varnel.json" allowed_origins "chrome-extension://$chrome_id/"
done
expect_manifest /usr/lib/mozilla/native-messaging-hosts/com.zuvo.varnel.json allowed_extensions "$firefox_id"
varnel-register status --system || fail "varnel-register status --system does not find the host for every browser"

# The installed host answers, as a customer's browser would start it: as an
# ordinary user with a home of its own.
user_home="$work/home"
mkdir -p "$user_home"
chown 65534:65534 "$user_home"
as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups env -i HOME="$user_home" PATH=/usr/bin:/bin "$@"; }
version=$(dpkg-query -W -f='${Version}' varnel)
answer=$(as_user /usr/bin/nmclient /usr/bin/varnel '{"function":"ZUVO_GetVersion","params":[],"randomId":"7"}')
[ "$(head -1 <<<"$answer")" = "{\"function\":\"ZUVO_GetVersion\",\"errorcode\":0,\"result\":\"$version\",\"randomId\":\"7\"}" ] ||
  fail "unexpected answer of the installed host: $answer"
# A key pair and its certificate request, through the shared OpenSSL and
# SQLite; OpenSSL's command line judges the request.
answer=$(as_user /usr/bin/nmclient /usr/bin/varnel \
  '{"function":"ZUVO_SetCSPInfo","params":[1024,"Microsoft Enhanced Cryptographic Provider v1.0"]}' \
  '{"function":"ZUVO_SetKeyAlgorithm","params":["RSA"]}' \
  '{"function":"ZUVO_PKCS10CertRequisition","params":["CN=Package Test,O=Varnel,C=CN",1,0]}')
request=$(sed -n 3p <<<"$answer" | sed -n 's/^{"function":"ZUVO_PKCS10CertRequisition","errorcode":0,"result":"\([^"]*\)".*/\1/p')
[ -n "$request" ] || fail "no certificate request from the installed host: $answer"
sed 's/\\r\\n//g; s/\\n//g' <<<"$request" | base64 -d >"$work/request.der" || fail "the request is not Base64: $request"
openssl req -inform DER -in "$work/request.der" -noout -verify -subject >"$work/verify" 2>&1 || true
grep -q 'verify OK' "$work/verify" || fail "the request does not verify: $(cat "$work/verify")"
grep -q 'CN *= *Package Test' "$work/verify" || fail "the request names another subject: $(cat "$work/verify")"

# lumet, loaded by the system's Lua 5.1 from its C module path.
lua_answer=$(cd / && as_user lua5.1 -e 'require "lumet"
  assert(getmetatable(g_OpNetwork) == CNetwork, "g_OpNetwork is not a CNetwork")
  print(g_OpNetwork:GetIpFromDNS("localhost"))')
[ "$lua_answer" = 127.0.0.1 ] || fail "lumet from the system's lua5.1 answered: $lua_answer"

DEBIAN_FRONTEND=noninteractive apt-get purge -y -q varnel lumet
snapshot >"$work/after"
if ! diff "$work/before" "$work/after" >"$work/changes"; then
  fail "the packages changed the machine beyond their own files and left:
$(cat "$work/changes")"
fi
echo "package test: installed, answered, loaded and purged without a trace"
