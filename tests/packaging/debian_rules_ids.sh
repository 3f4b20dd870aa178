#!/usr/bin/env bash
# debian/rules and the extension ids: a package without the bank's ids
# fails to build, unless the build profile pkg.varnel.test-extension asks for
# the project's test extension by name, which the build log then says.
# make -n shows what the configure step would run without running it.
#   debian_rules_ids.sh SOURCE_DIR
set -uo pipefail
cd "$1"
failures=0

# NAME, EXPECTED EXIT (0 or fail), TEXT the output must hold, then the environment.
check() {
  local name=$1 expected=$2 text=$3
  shift 3
  local output rc
  output=$(env -u VARNEL_CHROME_EXTENSION_IDS -u VARNEL_FIREFOX_EXTENSION_IDS -u DEB_BUILD_PROFILES "$@" \
    make -s -n -f debian/rules override_dh_auto_configure 2>&1)
  rc=$?
  if { [ "$expected" = 0 ] && [ "$rc" != 0 ]; } || { [ "$expected" = fail ] && [ "$rc" = 0 ]; }; then
    echo "FAIL $name: exit $rc"; failures=$((failures + 1))
  elif ! grep -qF -- "$text" <<<"$output"; then
    echo "FAIL $name: no \"$text\""; failures=$((failures + 1))
  else
    echo "ok   $name"; return 0
  fi
  sed 's/^/     /' <<<"$output"
}

check "no ids" fail "no extension ids" VARNEL_CHROME_EXTENSION_IDS=
check "the bank's ids" 0 "-DVARNEL_CHROME_EXTENSION_IDS=abcdefghijklmnopabcdefghijklmnop" \
  VARNEL_CHROME_EXTENSION_IDS=abcdefghijklmnopabcdefghijklmnop VARNEL_FIREFOX_EXTENSION_IDS=bank@example.invalid
check "Firefox ids only" 0 "-DVARNEL_FIREFOX_EXTENSION_IDS=bank@example.invalid" \
  VARNEL_FIREFOX_EXTENSION_IDS=bank@example.invalid
check "the test ids, asked for" 0 "-DVARNEL_CHROME_EXTENSION_IDS=hchcnhnckelhobhhggicilackdegocjn" \
  DEB_BUILD_PROFILES=pkg.varnel.test-extension
check "the build log says so" 0 "whose key is public" DEB_BUILD_PROFILES="nocheck pkg.varnel.test-extension"
check "another profile does not ask" fail "no extension ids" DEB_BUILD_PROFILES=nocheck

[ "$failures" = 0 ] || { echo "$failures case(s) failed"; exit 1; }
