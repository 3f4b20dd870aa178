#!/usr/bin/env bash
# varnel-register trace on|off|show, judged by the real host: the switches it
# writes are the ones the host reads at start.
#   trace_switch.sh VARNEL VARNEL_REGISTER
set -uo pipefail
varnel=$1
register=$2
work=$(mktemp -d -t varnel-trace-switch.XXXXXX)
trap 'rm -rf "$work"' EXIT
export VARNEL_REGISTRY_DIR=$work/hive VARNEL_DATA_DIR=$work/data
unset VARNEL_TRACE_FILE VARNEL_TRACE_FLAGS
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# One session of one request.
session() {
  local body='{"function":"ZUVO_GetVersion","params":[]}'
  printf "\\x$(printf %02x ${#body})\\x00\\x00\\x00%s" "$body" | "$varnel" >/dev/null 2>&1
}

out=$("$register" trace show) || fail "show: exit $?"
grep -qx 'trace off' <<<"$out" || fail "show before anything: $out"

log=$work/trace.log
out=$("$register" trace on --file "$log" --flags functions) || fail "on: exit $?"
out=$("$register" trace show)
grep -qx 'trace on' <<<"$out" && grep -qx "file: $log" <<<"$out" && grep -qx 'flags: 0x8' <<<"$out" ||
  fail "show after on: $out"
session
grep -q 'nmZUVO_GetVersion' "$log" || fail "the host traced no function entry under trace on"
# Function entry and exit only, as the flags ask: no values (the request's text among them).
! grep -q 'pszRequestMsg' "$log" || fail "flags functions traced values"
[ "$(stat -c %a "$log")" = 600 ] || fail "trace file mode $(stat -c %a "$log")"

"$register" trace off >/dev/null || fail "off: exit $?"
"$register" trace show | grep -qx 'trace off' || fail "show after off"
rm -f "$log"
session
[ ! -e "$log" ] || fail "the host traced after trace off"

# A second on keeps the file and flags it was given before.
"$register" trace on >/dev/null || fail "on again: exit $?"
"$register" trace show | grep -qx "file: $log" || fail "on again forgot the file"

for args in "trace" "trace sideways" "trace on --flags bogus" "trace on --flags 0x10" "trace off --file $log" \
            "trace show extra" "status --flags 1"; do
  # shellcheck disable=SC2086
  "$register" $args >/dev/null 2>"$work/err"
  rc=$?
  [ "$rc" = 2 ] && [ -s "$work/err" ] || fail "'$args': exit $rc, expected 2 with a message"
done

[ "$failures" = 0 ] && echo "trace switch: all cases passed"
exit $((failures != 0))
