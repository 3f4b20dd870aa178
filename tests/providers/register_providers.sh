#!/usr/bin/env bash
# varnel-register's provider commands under Wine, in the tests' prefix:
# uninstall-providers takes both registrations away, install-providers wants
# its folder and registers both DLLs of the build by their full path, as
# CryptoAPI reads them, in the registry view of the build's width (VIEW:
# /reg:64 or /reg:32, which reg.exe is told).
#   register_providers.sh REGISTER_EXE DLL_FOLDER VIEW
set -euo pipefail
register=$1
folder=$2
view=$3
key='HKLM\SOFTWARE\Microsoft\Cryptography\Defaults\Provider'
fail() {
  echo "register_providers: $*" >&2
  exit 1
}
# reg.exe prints "    NAME    REG_TYPE    VALUE" with CRLF lines.
value() {
  wine reg query "$key\\$1" /v "$2" "$view" </dev/null 2>/dev/null | tr -d '\r' | sed -n 's/^ *[^ ].*  *REG_[A-Z_]*  *//p' | head -1
}
registered() { wine reg query "$key\\$1" "$view" </dev/null >/dev/null 2>&1; }

wine "$register" uninstall-providers </dev/null >/dev/null || fail "uninstall-providers failed"
for name in 'Varnel SM2 Software Cryptographic Provider' 'Varnel RSA Software Cryptographic Provider'; do
  if registered "$name"; then fail "still registered: $name"; fi
done
rc=0
wine "$register" install-providers </dev/null >/dev/null 2>&1 || rc=$?
[ $rc = 2 ] || fail "install-providers without --providers: exit $rc, not 2"

wine "$register" install-providers --providers "$folder" </dev/null >/dev/null || fail "install-providers failed"
windows_folder=$(winepath -w "$folder" 2>/dev/null)
for entry in 'Varnel SM2 Software Cryptographic Provider|varnelsm2.dll' 'Varnel RSA Software Cryptographic Provider|varnelrsa.dll'; do
  name=${entry%|*} dll=${entry#*|}
  [ "$(value "$name" 'Image Path')" = "$windows_folder\\$dll" ] || fail "$name: Image Path is '$(value "$name" 'Image Path')'"
  [ "$(value "$name" Type)" = 0x1 ] || fail "$name: Type is '$(value "$name" Type)'"
  [ "$(value "$name" SigInFile)" = 0x0 ] || fail "$name: SigInFile is '$(value "$name" SigInFile)'"
done
echo "register_providers: both providers unregistered and registered again"
