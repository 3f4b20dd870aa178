#!/usr/bin/env bash
# The programs' own command-line conventions, judged from outside: --help on
# standard output with exit 0, --version, usage errors on standard error with
# exit 2; varnel answers only exactly "--help" or "--version" and keeps every
# other command line (the browsers' arguments) for messaging mode.
#   command_line.sh VARNEL VARNEL_REGISTER NMCLIENT VERSION
set -uo pipefail
varnel=$1
register=$2
nmclient=$3
version=$4
work=$(mktemp -d -t varnel-command-line.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

# One case: NAME, EXPECTED EXIT, STREAM that must hold TEXT (out or err;
# out~ leaves standard error unchecked), the other stream empty, then the
# command. Standard input is empty, so a
# varnel in messaging mode reads the end of its input and ends with 0
# without writing anything.
check() {
  local name=$1 exit_expected=$2 stream=$3 text=$4
  shift 4
  "$@" </dev/null >"$work/out" 2>"$work/err"
  local rc=$? quiet=err
  [ "$stream" = err ] && quiet=out
  [ "$stream" = out~ ] && stream=out quiet=none
  if [ "$rc" != "$exit_expected" ]; then
    echo "FAIL $name: exit $rc, expected $exit_expected"; failures=$((failures + 1))
  elif [ -n "$text" ] && ! grep -qF -- "$text" "$work/$stream"; then
    echo "FAIL $name: std$stream lacks \"$text\""; failures=$((failures + 1))
  elif [ -z "$text" ] && [ -s "$work/$stream" ]; then
    echo "FAIL $name: std$stream not empty"; failures=$((failures + 1))
  elif [ "$quiet" != none ] && [ -s "$work/$quiet" ]; then
    echo "FAIL $name: std$quiet not empty"; failures=$((failures + 1))
  else
    echo "ok   $name"; return 0
  fi
  sed 's/^/     out: /' "$work/out"
  sed 's/^/     err: /' "$work/err"
}

host_data=$work/host
mkdir -m 0700 "$host_data"
host() { VARNEL_DATA_DIR=$host_data VARNEL_REGISTRY_DIR=$host_data/registry "$varnel" "$@"; }

check "varnel --help" 0 out "varnel -i" host --help
check "varnel --version" 0 out "varnel $version" host --version
# Everything else is the browsers' and serves frames (here: none).
check "varnel, no argument" 0 out "" host
check "varnel, Chrome's origin" 0 out "" host chrome-extension://hchcnhnckelhobhhggicilackdegocjn/
check "varnel, Chrome's origin and parent window" 0 out "" host chrome-extension://hchcnhnckelhobhhggicilackdegocjn/ --parent-window=0
check "varnel, Firefox's manifest and id" 0 out "" host /usr/lib/mozilla/native-messaging-hosts/com.zuvo.varnel.json bank@example.invalid
check "varnel --help with another argument" 0 out "" host --help chrome-extension://hchcnhnckelhobhhggicilackdegocjn/
check "varnel --HELP" 0 out "" host --HELP
check "varnel --he" 0 out "" host --he
check "varnel -h" 0 out "" host -h
check "varnel --unknown" 0 out "" host --unknown

check "varnel-register --help" 0 out "varnel-register install" "$register" --help
check "varnel-register -h" 0 out "varnel-register install" "$register" -h
check "varnel-register --version" 0 out "varnel-register $version" "$register" --version
check "varnel-register install --help" 0 out "varnel-register install" "$register" install --help
check "varnel-register status --help" 0 out "--system" "$register" status --help
check "varnel-register, no command" 2 err "varnel-register --help" "$register"
check "varnel-register, unknown command" 2 err "unknown command" "$register" register
check "varnel-register, unknown option" 2 err "--colour" "$register" status --colour
check "varnel-register, missing value" 2 err "--browser" "$register" status --browser
check "varnel-register, option of another command" 2 err "--host" "$register" status --host /usr/bin/varnel
check "varnel-register, two commands" 2 err "unexpected argument: uninstall" "$register" status uninstall
check "varnel-register, value joined by =" 2 err "opera" "$register" status --browser=opera
check "varnel-register, no such registry view" 2 err "not a registry view (32 or 64): 16" "$register" uninstall-providers --view 16
check "varnel-register, --view of another command" 2 err "--view" "$register" status --view 32

check "nmclient --help" 0 out "nmclient [--arg ARG]... HOST" "$nmclient" --help
check "nmclient --version" 0 out "nmclient $version" "$nmclient" --version
check "nmclient, no host" 2 err "nmclient --help" "$nmclient"
check "nmclient, unknown option" 2 err "--colour" "$nmclient" --colour "$varnel"
check "nmclient, --arg without its value" 2 err "--arg" "$nmclient" --arg
# After HOST every argument is a request, even one that looks like an option.
# nmclient reports the host's exit code on standard error.
check "nmclient, a request after HOST" 0 out~ '"errorcode"' \
  env VARNEL_DATA_DIR="$host_data" VARNEL_REGISTRY_DIR="$host_data/registry" "$nmclient" "$varnel" --help
check "nmclient --arg, then HOST and a request" 0 out~ "\"result\":\"$version\"" \
  env VARNEL_DATA_DIR="$host_data" VARNEL_REGISTRY_DIR="$host_data/registry" \
  "$nmclient" --arg chrome-extension://hchcnhnckelhobhhggicilackdegocjn/ "$varnel" '{"function":"ZUVO_GetVersion","params":[]}'
check "nmclient --arg=VALUE" 0 out~ "\"result\":\"$version\"" \
  env VARNEL_DATA_DIR="$host_data" VARNEL_REGISTRY_DIR="$host_data/registry" \
  "$nmclient" --arg=chrome-extension://hchcnhnckelhobhhggicilackdegocjn/ "$varnel" '{"function":"ZUVO_GetVersion","params":[]}'


[ "$failures" = 0 ] || { echo "$failures case(s) failed"; exit 1; }
