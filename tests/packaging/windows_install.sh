#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix of its own: as it
# installs by default (the browsers start the 64-bit host), with /HOST32 (the
# 32-bit host instead), and by default over a /HOST32 installation. Each
# time: silent install, the files and every registry key it writes, a request
# through the installed host with the Windows nmclient, silent uninstall, and
# nothing of it left in Program Files or the registry.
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
# The installer (after SetRegView 64) and its 64-bit varnel-register write the
# 64-bit view; once wine32 is installed, `wine reg` is the 32-bit reg.exe,
# which reads the 32-bit view unless told otherwise. Our 32-bit providers'
# registration is in the 32-bit view.
view=/reg:64
# Each registry view and the folder of the providers registered in it.
provider_views=("/reg:64|" "/reg:32|x86")

wineboot -i >/dev/null 2>&1 </dev/null || fail "wineboot failed"
wineserver -w
# Wine's desktop ends once nothing uses it, and the next program that needs
# it (install mode's COM) starts it again holding that program's pipes, here
# those through which the installer reads its commands: keep it in use.
wine cmd /c "ping -n 86400 127.0.0.1 >nul" </dev/null >/dev/null 2>&1 &
program_files="$WINEPREFIX/drive_c/Program Files/varnel"
windows_dir='C:\Program Files\varnel'

cp "$installer" "$work/setup.exe"

# reg.exe prints "    (Default)    REG_SZ    VALUE" (or the value's name) with CRLF lines.
reg_value() {
  if [ -n "$2" ]; then run reg query "$1" /v "$2" "$view" || return 1; else run reg query "$1" /ve "$view" || return 1; fi
  tr -d '\r' <"$work/out" | sed -n 's/^ *[^ ].*  *REG_[A-Z_]*  *//p' | head -1
}
expect_value() {
  local got
  got=$(reg_value "$1" "${3:-}") || fail "$case: no registry value ${3:-(default)} in $1"
  [ "$got" = "$2" ] || fail "$case: $1 ${3:-(default)} is '$got', not '$2'"
}
# The machine type of a PE image: 8664 (x86-64) or 014c (i386).
pe_machine() {
  local pe
  pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tx2 -j$((pe + 4)) -N2 "$1" | tr -d ' '
}
# The manifests name the installed host and admit exactly the build's ids.
expect_manifest() {
  local file=$1 key=$2 host=$3
  shift 3
  local allowed
  allowed=$(printf '"%s",' "$@")
  tr -d '\r\n\t' <"$file" | sed 's/", "/","/g' >"$work/manifest"
  grep -qF "\"name\":\"$name\"" "$work/manifest" || fail "$case: $file names another host: $(cat "$file")"
  grep -qF "\"path\":\"${host//\\/\\\\}\"" "$work/manifest" || fail "$case: $file: wrong path: $(cat "$file")"
  grep -qF "\"$key\":[${allowed%,}]" "$work/manifest" || fail "$case: $file does not admit exactly $*: $(cat "$file")"
}
keys=('HKLM\Software\Google\Chrome\NativeMessagingHosts' 'HKLM\Software\Chromium\NativeMessagingHosts'
      'HKLM\Software\Microsoft\Edge\NativeMessagingHosts' 'HKLM\Software\Mozilla\NativeMessagingHosts')
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\varnel'
provider_key='HKLM\SOFTWARE\Microsoft\Cryptography\Defaults\Provider'
provider_keys=("$provider_key\Varnel SM2 Software Cryptographic Provider"
               "$provider_key\Varnel RSA Software Cryptographic Provider")
origins=()
for id in "${chrome_ids[@]}"; do origins+=("chrome-extension://$id/"); done

# One installation: the case's name, the folder of the host the browsers start
# (below the installation folder), its PE machine type, the installer's options.
install_case() {
  case=$1
  local sub=$2 machine=$3
  shift 3
  local host_folder="$program_files${sub:+/$sub}" host_dir="$windows_dir${sub:+\\$sub}"
  run "$work/setup.exe" /S "$@" || fail "$case: silent install failed ($?): $(cat "$work/out" "$work/err")"
  for f in varnel.exe lumet.dll brisa.exe varnel-register.exe uninstall.exe varnelsm2.dll varnelrsa.dll \
    x86/varnelsm2.dll x86/varnelrsa.dll; do
    [ -f "$program_files/$f" ] || fail "$case: not installed: $f"
  done
  [ "$(pe_machine "$program_files/x86/varnelsm2.dll")" = 014c ] || fail "$case: x86/varnelsm2.dll is not 32-bit"
  for f in varnel.exe "$name.chromium.json" "$name.firefox.json"; do
    [ -f "$host_folder/$f" ] || fail "$case: not installed: ${sub:+$sub/}$f"
  done
  [ "$(pe_machine "$host_folder/varnel.exe")" = "$machine" ] ||
    fail "$case: the registered host's machine type is $(pe_machine "$host_folder/varnel.exe"), not $machine"
  [ -n "$sub" ] || [ ! -e "$program_files/x86/varnel.exe" ] || fail "$case: the 32-bit host was installed as well"
  cmp -s "$installer" "$work/setup.exe" || fail "the installer changed"

  for key in "${keys[@]}"; do
    local family=chromium
    [[ $key == *Mozilla* ]] && family=firefox
    expect_value "$key\\$name" "$host_dir\\$name.$family.json"
  done
  expect_value "$uninstall_key" varnel DisplayName
  expect_value "$uninstall_key" "$version" DisplayVersion
  expect_value "$uninstall_key" "\"$windows_dir\\uninstall.exe\"" UninstallString
  expect_value "$uninstall_key" "\"$windows_dir\\uninstall.exe\" /S" QuietUninstallString
  expect_value "$uninstall_key" "$windows_dir" InstallLocation
  # Our providers of both widths, registered with CryptoAPI by their
  # installed path, each in the view of the programs of its width.
  local entry folder
  for entry in "${provider_views[@]}"; do
    view=${entry%|*} folder=${entry#*|}
    folder="$windows_dir${folder:+\\$folder}"
    expect_value "${provider_keys[0]}" "$folder\varnelsm2.dll" 'Image Path'
    expect_value "${provider_keys[1]}" "$folder\varnelrsa.dll" 'Image Path'
    for key in "${provider_keys[@]}"; do
      expect_value "$key" 0x1 Type
      expect_value "$key" 0x0 SigInFile
    done
  done
  view=/reg:64

  expect_manifest "$host_folder/$name.chromium.json" allowed_origins "$host_dir\\varnel.exe" "${origins[@]}"
  expect_manifest "$host_folder/$name.firefox.json" allowed_extensions "$host_dir\\varnel.exe" "${firefox_ids[@]}"

  # A request through the installed host, started by its Windows path. A
  # 64-bit prefix runs 32-bit programs only with wine32.
  if [ "$machine" = 014c ] && [ ! -x /usr/lib/wine/wine ]; then
    echo "installer test: $case: no 32-bit Wine (wine32) here, so the 32-bit host's answer is not checked"
  else
    run "$nmclient" "$host_dir\\varnel.exe" '{"function":"ZUVO_GetVersion","params":[],"randomId":"9"}' ||
      fail "$case: nmclient failed: $(cat "$work/out" "$work/err")"
    [ "$(tr -d '\r' <"$work/out" | head -1)" = "{\"function\":\"ZUVO_GetVersion\",\"errorcode\":0,\"result\":\"$version\",\"randomId\":\"9\"}" ] ||
      fail "$case: unexpected answer of the installed host: $(cat "$work/out" "$work/err")"
  fi

  # The uninstaller copies itself away and returns at once; removing the folder
  # is its last step.
  run "$program_files/uninstall.exe" /S || fail "$case: silent uninstall failed ($?): $(cat "$work/out" "$work/err")"
  for _ in $(seq 120); do
    [ -e "$program_files" ] || break
    sleep 0.5
  done
  [ ! -e "$program_files" ] || fail "$case: left in Program Files: $(ls -AR "$program_files")"
  for key in "${keys[@]/%/\\$name}" "$uninstall_key" "${provider_keys[@]}"; do
    if run reg query "$key" /reg:64; then fail "$case: registry key left: $key"; fi
  done
  for key in "${provider_keys[@]}"; do
    if run reg query "$key" /reg:32; then fail "$case: registry key left in the 32-bit view: $key"; fi
  done
  echo "installer test: $case: installed, answered and uninstalled without a trace"
}

install_case "default (64-bit host)" "" 8664
install_case "/HOST32 (32-bit host)" x86 014c /HOST32
# Over an installation of the other width, the new one replaces it entirely.
run "$work/setup.exe" /S /HOST32 || fail "silent install with /HOST32 failed ($?): $(cat "$work/out" "$work/err")"
install_case "default over /HOST32" "" 8664
