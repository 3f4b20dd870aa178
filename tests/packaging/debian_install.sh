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
  trap 'rm -rf --one-file-system "$layers"' EXIT
  VARNEL_PACKAGE_TEST_LAYERS=$layers unshare --mount --net --propagation private "$0" "$@"
  exit
fi
layers=${VARNEL_PACKAGE_TEST_LAYERS:-}
if [ -n "$layers" ]; then
  ip link set lo up
  # The real folders stay in view below $layers/real, to tell a folder the
  # test made from one it only changed.
  mkdir -p "$layers/real"
  mount --rbind / "$layers/real"
  for d in "${layered[@]}"; do
    mkdir -p "$layers/$d/upper" "$layers/$d/work"
    mount -t overlay overlay -o "lowerdir=/$d,upperdir=$layers/$d/upper,workdir=$layers/$d/work" "/$d"
  done
  echo "package test: in a private namespace over copy-on-write layers of ${layered[*]}"
else
  echo "package test: no private namespace here: installing into the real system"
fi

fail() {
  echo "package test: $*" >&2
  exit 1
}

# apt's and dpkg's bookkeeping, and this checkout, are not what the packages leave.
is_bookkeeping() {
  case "$1" in
    /var/lib/dpkg | /var/lib/dpkg/* | /var/lib/apt | /var/lib/apt/* | /var/cache | /var/cache/* | /var/log | /var/log/* | \
      /var/tmp | /var/tmp/* | /etc/ld.so.cache | "$java_store" | "$deb_dir" | "$deb_dir"/* | "$here" | "$here"/*) return 0 ;;
  esac
  return 1
}

# An entry of an upper layer that only rewrote what the real machine has: a
# folder (changed inside), a link to the same target, a file of the same bytes.
same_as_real() {
  local entry=$1 real=$2
  if [ -L "$entry" ]; then
    [ -L "$real" ] && [ "$(readlink "$entry")" = "$(readlink "$real")" ]
  elif [ -d "$entry" ]; then
    [ -d "$real" ] && [ ! -L "$real" ]
  else
    [ -f "$entry" ] && [ -f "$real" ] && [ ! -L "$real" ] && cmp -s "$entry" "$real"
  fi
}

# The Java trust store is written anew, with new dates, whenever the
# distribution's trust tools run: it counts by what it trusts, each entry's
# alias and fingerprint.
java_store=/etc/ssl/certs/java/cacerts
java_trust() {
  [ -f "$java_store" ] || return 0
  keytool -list -keystore "$java_store" -storepass changeit 2>/dev/null |
    awk '/trustedCertEntry/ { sub(/,.*/, ""); alias = $0 } /fingerprint/ { print "Java store trusts " alias " " $NF }'
}

# What the test changed below the layered folders. In the namespace: every
# entry of the upper layers that differs from the real machine; deleted files
# show as whiteouts. Else every path
# there, to compare before and after.
changes() {
  local d entry path
  for d in "${layered[@]}"; do
    if [ -n "$layers" ]; then
      find "$layers/$d/upper" -mindepth 1 | while read -r entry; do
        path=/$d${entry#"$layers/$d/upper"}
        is_bookkeeping "$path" && continue
        same_as_real "$entry" "$layers/real$path" && continue
        echo "$path"
      done
    else
      find "/$d" -xdev 2>/dev/null | while read -r path; do is_bookkeeping "$path" || echo "$path"; done
    fi
  done | sort
  java_trust | sort
}

# Start from a machine without varnel's machine state (other runs of varnel
# as root may have left some) and without other packages' unfinished
# configuration, which apt would finish along with ours: in the private view only.
# Its trust stores start as the distribution's tools make them from their
# sources: a machine's image may hold them otherwise (a root copied into
# /etc/ssl/certs by hand), and the packages' first run of those tools would
# count as their change.
if [ -n "$layers" ]; then
  rm -rf /etc/varnel /var/lib/varnel /usr/local/share/ca-certificates/varnel /usr/share/ca-certificates/varnel
  sed -i -e '/^!\?varnel\//d' /etc/ca-certificates.conf
  dpkg --configure -a || true
  update-ca-certificates --fresh >/dev/null
fi

work=$(mktemp -d -t varnel-package-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
changes >"$work/before"

debs=("$deb_dir"/varnel_*.deb "$deb_dir"/lumet_*.deb)
# The sources of the libraries the module carries statically, for their
# security updates: on varnel, not on its debug symbols.
dpkg-deb -f "$deb_dir"/varnel_*.deb Static-Built-Using | grep -q 'openssl (= ' ||
  fail "varnel's Static-Built-Using does not name OpenSSL: $(dpkg-deb -f "$deb_dir"/varnel_*.deb Static-Built-Using)"
[ -z "$(dpkg-deb -f "$deb_dir"/varnel-dbgsym_*.deb Static-Built-Using 2>/dev/null)" ] ||
  fail "varnel-dbgsym carries Static-Built-Using"
# varnel loads its OpenSSL, SQLite and pugixml backends from a library of
# its own on first use; the package still depends on the shared libraries,
# so that their security updates reach it.
for library in libssl3 libsqlite3-0 libpugixml1v5; do
  dpkg-deb -f "$deb_dir"/varnel_*.deb Depends | grep "\b$library\b" >/dev/null ||
    fail "varnel does not depend on $library: $(dpkg-deb -f "$deb_dir"/varnel_*.deb Depends)"
done
dpkg-deb -c "$deb_dir"/varnel_*.deb | grep '/usr/lib/[^/]*/varnel/libvarnel-backends\.so$' >/dev/null ||
  fail "the package has no libvarnel-backends.so beside its libraries"
# apt reads local packages as its unprivileged user: give it a readable copy.
cp "${debs[@]}" "$work/"
chmod 755 "$work"
chmod 644 "$work"/*.deb
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$work"/varnel_*.deb "$work"/lumet_*.deb

# The manifests, where each browser looks, naming the installed host and the ids.
expect_manifest() {
  local file=$1 key=$2 allowed=$3
  [ -f "$file" ] || fail "no manifest at $file"
  tr -d '\n\t' <"$file" | sed 's/", "/","/g' >"$work/manifest"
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

# The PKCS#11 module: p11-kit's module file and Firefox's PKCS#11 manifest
# are files of the package; no policy of the administrator's is written.
module=$(dpkg -L varnel | grep '/pkcs11/libvarnel-pkcs11\.so$') || fail "the package has no PKCS#11 module"
p11kit=/usr/share/p11-kit/modules/varnel.module
pkcs11_manifest=/usr/lib/mozilla/pkcs11-modules/varnel.json
policy=/etc/firefox/policies/policies.json
for file in "$p11kit" "$pkcs11_manifest"; do
  dpkg -S "$file" >/dev/null 2>&1 || fail "$file is not a file of the package"
done
grep -qx "module: $module" "$p11kit" || fail "p11-kit's module file does not name $module: $(cat "$p11kit" 2>&1)"
tr -d '\n\t ' <"$pkcs11_manifest" >"$work/pkcs11-manifest"
for field in '"name":"varnel"' '"type":"pkcs11"' "\"path\":\"$module\"" "\"allowed_extensions\":[\"$firefox_id\"]"; do
  grep -qF "$field" "$work/pkcs11-manifest" || fail "$pkcs11_manifest lacks $field: $(cat "$pkcs11_manifest")"
done
[ ! -e "$policy" ] || fail "the package wrote Firefox's policy: $(cat "$policy")"
[ ! -e /etc/pkcs11/modules/varnel.module ] || fail "the package wrote /etc/pkcs11/modules/varnel.module"
# The bank's roots, the ca-certificates way: the package's folder below
# /usr/share/ca-certificates, a line each in ca-certificates.conf, a link in
# /etc/ssl/certs; nothing below /usr/local.
roots=(/usr/share/ca-certificates/varnel/*.crt)
[ -f "${roots[0]}" ] || fail "no roots in /usr/share/ca-certificates/varnel"
root_links=()
for root in "${roots[@]}"; do
  grep -qx "varnel/${root##*/}" /etc/ca-certificates.conf || fail "ca-certificates.conf does not name varnel/${root##*/}"
  root_links+=("/etc/ssl/certs/$(basename "$root" .crt).pem")
  [ "$(readlink "${root_links[-1]}")" = "$root" ] || fail "no link in /etc/ssl/certs to $root"
done
[ ! -e /usr/local/share/ca-certificates/varnel ] || fail "the package wrote /usr/local/share/ca-certificates/varnel"
openssl verify -CApath /etc/ssl/certs "${roots[0]}" >/dev/null || fail "the machine does not trust ${roots[0]}"

# Every document's links to other documents reach a file of the package.
for doc in $(dpkg -L varnel | grep '^/usr/share/doc/.*\.md$'); do
  for target in $(grep -oE '\]\([^)#]+' "$doc" | sed 's/^](//' | grep -v ':' || true); do
    [ -f "$(dirname "$doc")/$target" ] || fail "$doc links to $target, which the package lacks"
  done
done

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

# p11-kit finds the module by its file, as the user's programs do.
as_user p11-kit list-modules 2>/dev/null | grep -q "^varnel: $module$" || fail "p11-kit does not list the module: $(as_user p11-kit list-modules 2>&1)"

# The installed module, loaded by OpenSC's PKCS#11 tool: the user's token.
as_user pkcs11-tool --module "$module" --list-slots >"$work/slots" 2>&1 || fail "pkcs11-tool: $(cat "$work/slots")"
grep -q 'token label' "$work/slots" || fail "the module shows no token: $(cat "$work/slots")"

# lumet, loaded by the system's Lua 5.1 from its C module path.
lua_answer=$(cd / && as_user lua5.1 -e 'require "lumet"
  assert(getmetatable(g_OpNetwork) == CNetwork, "g_OpNetwork is not a CNetwork")
  print(g_OpNetwork:GetIpFromDNS("localhost"))')
[ "$lua_answer" = 127.0.0.1 ] || fail "lumet from the system's lua5.1 answered: $lua_answer"

# Removal takes back what the installation registered; the configuration
# files (Chromium's manifest) wait for the purge.
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q varnel lumet
for link in /etc/opt/chrome/native-messaging-hosts/com.zuvo.varnel.json /etc/opt/edge/native-messaging-hosts/com.zuvo.varnel.json \
  "$p11kit" "$pkcs11_manifest" /usr/lib/mozilla/native-messaging-hosts/com.zuvo.varnel.json "$module" \
  /usr/share/ca-certificates/varnel "${root_links[@]}"; do
  [ ! -e "$link" ] && [ ! -L "$link" ] || fail "left after removal: $link"
done
! grep -q -e '^varnel/' -e '^!varnel/' /etc/ca-certificates.conf || fail "ca-certificates.conf still names our roots: $(grep varnel /etc/ca-certificates.conf)"
# lumet has no configuration files: removing it left nothing to purge.
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q varnel
changes >"$work/after"
if ! diff "$work/before" "$work/after" >"$work/changes"; then
  fail "the packages changed the machine beyond their own files and left:
$(cat "$work/changes")"
fi
echo "package test: installed, answered, loaded and purged without a trace"
