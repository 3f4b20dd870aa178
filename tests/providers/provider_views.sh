#!/usr/bin/env bash
# Both widths' providers in one 64-bit prefix: varnel-register registers the
# 32-bit DLLs in the 32-bit view (--view 32) beside the 64-bit ones of the
# fixture; then each program finds our provider of its own width, by the DLL
# path the registration of its view names, and loses it when that view's
# registration goes.
#   provider_views.sh REGISTER_EXE PROBE64_EXE DLL64_FOLDER PROBE32_EXE DLL32_FOLDER
set -euo pipefail
register=$1
fail() {
  echo "provider_views: $*" >&2
  exit 1
}
[ -x /usr/lib/wine/wine ] || { echo "provider_views: no 32-bit Wine (wine32) here"; exit 77; }
# width|probe|folder of the DLLs
views=("64|$2|$3" "32|$4|$5")
sm2='Varnel SM2 Software Cryptographic Provider'
rsa='Varnel RSA Software Cryptographic Provider'
unregister32() { wine "$register" uninstall-providers --view 32 </dev/null >/dev/null 2>&1 || true; }
trap unregister32 EXIT

# What each width's probe loads for name: the DLL's Windows path, or "none".
loaded() {
  local probe=$1 name=$2 out
  if out=$(wine "$probe" "$name" </dev/null 2>/dev/null); then printf '%s' "${out%$'\r'}"; else echo none; fi
}

wine "$register" install-providers --providers "$5" --view 32 </dev/null >/dev/null || fail "install-providers --view 32 failed"
for view in "${views[@]}"; do
  IFS='|' read -r width probe folder <<<"$view"
  dir=$(winepath -w "$folder" 2>/dev/null)
  for entry in "$sm2|varnelsm2.dll" "$rsa|varnelrsa.dll"; do
    name=${entry%|*} dll=${entry#*|}
    got=$(loaded "$probe" "$name")
    [ "${got,,}" = "${dir,,}\\$dll" ] || fail "$width-bit program, $name: loaded '$got', not '$dir\\$dll'"
  done
done
# Each view's registration is its own: without the 32-bit one the 32-bit
# program finds nothing, the 64-bit one still its provider.
wine "$register" uninstall-providers --view 32 </dev/null >/dev/null || fail "uninstall-providers --view 32 failed"
[ "$(loaded "$4" "$sm2")" = none ] || fail "the 32-bit program still finds $sm2"
[ "$(loaded "$2" "$sm2")" != none ] || fail "the 64-bit program lost $sm2 with the 32-bit registration"
echo "provider_views: each width's program loads our provider of its width, from its view's registration"
