#!/usr/bin/env bash
# varnel-register doctor, each of its checks broken on purpose: a healthy
# installation passes with 0, each breakage is found (exit 1) with the
# command that mends it.
#   doctor.sh VARNEL VARNEL_REGISTER [MODULE]
# Without MODULE the module's rows are left out (modutil cannot load a
# sanitizer build's module).
set -uo pipefail
varnel=$1
register=$2
module=${3:-}
work=$(mktemp -d -t varnel-doctor.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
chrome_id=abcdefghijklmnopabcdefghijklmnop
firefox_id=bank@example.com

# A fresh user with the host installed for every browser.
fresh() {
  rm -rf "$work/case"
  mkdir -p "$work/case/home" "$work/case/tmp"
  export HOME=$work/case/home VARNEL_DATA_DIR=$work/case/data VARNEL_REGISTRY_DIR=$work/case/hive TMPDIR=$work/case/tmp
  export VARNEL_MACHINE_DATA_DIR=$work/case/machine
  unset XDG_CONFIG_HOME XDG_DATA_HOME VARNEL_LOCAL_CA_DIR VARNEL_PACKAGE_CA_DIR
  "$register" install --host "$varnel" --chrome-extension "$chrome_id" --firefox-extension "$firefox_id" >/dev/null ||
    fail "install: exit $?"
}
chromium_manifest() { echo "$HOME/.config/chromium/NativeMessagingHosts/com.zuvo.varnel.json"; }
# Install mode's roots in the case's hive, handed to the case's own trust store.
roots() { export VARNEL_LOCAL_CA_DIR=$work/case/trust && "$varnel" -i; }
dump() { printf 'dump' >"$TMPDIR/{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}.ZUVO"; touch -d "$1" "$TMPDIR"/*.ZUVO; }

# The table: name, the breakage (a shell command), the exit wanted, text the output must hold,
# and doctor's options where it has any.
cases=(
  "healthy|:|0|ok       chromium: the host answers"
  "a young dump|dump '1 day ago'|0|1 .ZUVO files (4 bytes)"
  "manifest missing|rm \"\$(chromium_manifest)\"|1|fix: varnel-register install --host"
  "manifest unreadable|echo '{' >\"\$(chromium_manifest)\"|1|chromium: unreadable manifest"
  "test extension|\"\$register\" install --host \"\$varnel\" --browser firefox --firefox-extension varnel-test@extensions.invalid >/dev/null|1|whose key is public"
  "host missing|cp \"\$varnel\" \"$work/case/host\" && \"\$register\" install --host \"$work/case/host\" --browser chromium --chrome-extension $chrome_id >/dev/null && rm \"$work/case/host\"|1|chromium: no host program at $work/case/host"
  "host does not answer|\"\$register\" install --host /bin/true --browser chromium --chrome-extension $chrome_id >/dev/null|1|does not answer as chromium starts it"
  "loose data folder|mkdir -p \"\$VARNEL_DATA_DIR\" && chmod 755 \"\$VARNEL_DATA_DIR\"|1|fix: chmod 700 $work/case/data"
  "data folder of another user|mkdir -p \"\$VARNEL_DATA_DIR\" && chmod 700 \"\$VARNEL_DATA_DIR\" && chown 65534 \"\$VARNEL_DATA_DIR\"|1|belongs to user 65534"
  "roots trusted|roots|0|ok       the distribution trusts the installed root"
  "root not trusted|roots && rm -f \"\$VARNEL_LOCAL_CA_DIR\"/etc-ssl-certs/*|1|fix: varnel -i (as root)"
  "old dumps|dump '8 days ago'|1|fix: varnel-register clean"
  "module registered|\"\$register\" install --module \"\$module\" >/dev/null|0|ok       every browser and profile loads|--browser chromium --module $module"
  "module entry stale|cp \"\$module\" \"$work/case/gone.so\" && \"\$register\" install --module \"$work/case/gone.so\" >/dev/null && rm \"$work/case/gone.so\"|1|-delete varnel -force"
  "module not registered|:|1|fix: varnel-register install --module $module|--browser chromium --module $module"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name breakage wanted text options <<<"$row"
  if [[ $name == "data folder of another user" || $name == root* ]] && [ "$(id -u)" != 0 ]; then continue; fi
  if [ -z "$module" ] && [[ $name == module* ]]; then continue; fi
  fresh
  eval "$breakage"
  # shellcheck disable=SC2086
  out=$("$register" doctor $options 2>&1)
  rc=$?
  if [ "$rc" != "$wanted" ]; then
    fail "$name: exit $rc, expected $wanted"; sed 's/^/     /' <<<"$out"
  elif ! grep -qF -- "$text" <<<"$out"; then
    fail "$name: output lacks \"$text\""; sed 's/^/     /' <<<"$out"
  else
    echo "ok   $name"
  fi
done

[ "$failures" = 0 ] && echo "doctor: all cases passed"
exit $((failures != 0))
