#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix of its own: silent
# install, the files and every registry key it writes, a request through the
# installed host with the Windows nmclient, silent uninstall, and nothing of
# it left in Program Files or the registry.
#   windows_install.sh INSTALLER NMCLIENT_EXE HOST_NAME VERSION CHROME_IDS FIREFOX_IDS   (;-lists)
set -euo pipefail
installer=$1
nmclient=$2
name=$3
version=$4
IFS=';' read -r -a chrome_ids <<<"$5"
IFS=';' read -r -a firefox_ids <<<"$6"

work=$(mktemp -d /tmp/varnel-installer-test.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "installer test: $*" >&2
  exit 1
}
# Wine's output goes to files: a wineserver that inherits the test's pipe
# keeps it open and slows every start.
run() { wine "$@" >"$work/out" 2>"$work/err" </dev/null; }

wineboot -i >/dev/null 2>&1 </dev/null || fail "wineboot failed"
wineserver -w
# Wine's desktop ends once nothing uses it, and the next program that needs
# it (install mode's COM) starts it again holding that program's pipes, here
# those through which the installer reads its commands: keep it in use.
wine cmd /c "ping -n 86400 127.0.0.1 >nul" </dev/null >/dev/null 2>&1 &
program_files="$WINEPREFIX/drive_c/Program Files/varnel"
windows_dir='C:\Program Files\varnel'

cp "$installer" "$work/setup.exe"
run "$work/setup.exe" /S || fail "silent install failed ($?): $(cat "$work/out" "$work/err")"

for f in varnel.exe lumet.dll brisa.exe varnel-register.exe uninstall.exe "$name.chromium.json" "$name.firefox.json" \
         varnelsm2.dll varnelrsa.dll; do
  [ -f "$program_files/$f" ] || fail "not installed: $f"
done
cmp -s "$installer" "$work/setup.exe" || fail "the installer changed"

# reg.exe prints "    (Default)    REG_SZ    VALUE" (or the value's name) with CRLF lines.
reg_value() {
  if [ -n "$2" ]; then run reg query "$1" /v "$2" || return 1; else run reg query "$1" /ve || return 1; fi
  tr -d '\r' <"$work/out" | sed -n 's/^ *[^ ].*  *REG_[A-Z_]*  *//p' | head -1
}
expect_value() {
  local got
  got=$(reg_value "$1" "${3:-}") || fail "no registry value ${3:-(default)} in $1"
  [ "$got" = "$2" ] || fail "$1 ${3:-(default)} is '$got', not '$2'"
}
keys=('HKLM\Software\Google\Chrome\NativeMessagingHosts' 'HKLM\Software\Chromium\NativeMessagingHosts'
      'HKLM\Software\Microsoft\Edge\NativeMessagingHosts' 'HKLM\Software\Mozilla\NativeMessagingHosts')
for key in "${keys[@]}"; do
  family=chromium
  [[ $key == *Mozilla* ]] && family=firefox
  expect_value "$key\\$name" "$windows_dir\\$name.$family.json"
done
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\varnel'
expect_value "$uninstall_key" varnel DisplayName
expect_value "$uninstall_key" "$version" DisplayVersion
expect_value "$uninstall_key" "\"$windows_dir\\uninstall.exe\"" UninstallString
expect_value "$uninstall_key" "\"$windows_dir\\uninstall.exe\" /S" QuietUninstallString
expect_value "$uninstall_key" "$windows_dir" InstallLocation
# Our providers, registered with CryptoAPI by their installed path.
provider_key='HKLM\SOFTWARE\Microsoft\Cryptography\Defaults\Provider'
provider_keys=("$provider_key\Varnel SM2 Software Cryptographic Provider"
               "$provider_key\Varnel RSA Software Cryptographic Provider")
expect_value "${provider_keys[0]}" "$windows_dir\varnelsm2.dll" 'Image Path'
expect_value "${provider_keys[1]}" "$windows_dir\varnelrsa.dll" 'Image Path'
for key in "${provider_keys[@]}"; do
  expect_value "$key" 0x1 Type
  expect_value "$key" 0x0 SigInFile
done

# The manifests name the installed host and admit exactly the build's ids.
expect_manifest() {
  local file=$1 key=$2
  shift 2
  local allowed
  allowed=$(printf '"%s",' "$@")
  tr -d '\r\n\t' <"$file" | sed 's/", "/","/g' >"$work/manifest"
  grep -qF "\"name\":\"$name\"" "$work/manifest" || fail "$file names another host: $(cat "$file")"
  grep -qF '"path":"C:\\Program Files\\varnel\\varnel.exe"' "$work/manifest" || fail "$file: wrong path: $(cat "$file")"
  grep -qF "\"$key\":[${allowed%,}]" "$work/manifest" || fail "$file does not admit exactly $*: $(cat "$file")"
}
origins=()
for id in "${chrome_ids[@]}"; do origins+=("chrome-extension://$id/"); done
expect_manifest "$program_files/$name.chromium.json" allowed_origins "${origins[@]}"
expect_manifest "$program_files/$name.firefox.json" allowed_extensions "${firefox_ids[@]}"

# A request through the installed host, started by its Windows path.
run "$nmclient" "$windows_dir\\varnel.exe" '{"function":"ZUVO_GetVersion","params":[],"randomId":"9"}' ||
  fail "nmclient failed: $(cat "$work/out" "$work/err")"
[ "$(tr -d '\r' <"$work/out" | head -1)" = "{\"function\":\"ZUVO_GetVersion\",\"errorcode\":0,\"result\":\"$version\",\"randomId\":\"9\"}" ] ||
  fail "unexpected answer of the installed host: $(cat "$work/out" "$work/err")"

# The uninstaller copies itself away and returns at once; removing the folder
# is its last step.
run "$program_files/uninstall.exe" /S || fail "silent uninstall failed ($?): $(cat "$work/out" "$work/err")"
for _ in $(seq 120); do
  [ -e "$program_files" ] || break
  sleep 0.5
done
[ ! -e "$program_files" ] || fail "left in Program Files: $(ls -A "$program_files")"
for key in "${keys[@]/%/\\$name}" "$uninstall_key" "${provider_keys[@]}"; do
  if run reg query "$key"; then fail "registry key left: $key"; fi
done
echo "installer test: installed, answered and uninstalled without a trace"
