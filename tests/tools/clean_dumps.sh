#!/usr/bin/env bash
# varnel-register clean: only the user's own regular files named as
# installations name their dumps, older than a week, go; links are never
# followed and nothing else in the temporary folder is touched.
#   clean_dumps.sh VARNEL_REGISTER
set -uo pipefail
register=$1
work=$(mktemp -d -t varnel-clean.XXXXXX)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR" "$work/elsewhere"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

g1='{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}'
g2='{11111111-2222-3333-4444-555555555555}'
g3='{66666666-7777-8888-9999-AAAAAAAAAAAA}'
g4='{BBBBBBBB-CCCC-DDDD-EEEE-FFFFFFFFFFFF}'
g5='{12345678-9abc-def0-1234-56789abcdef0}'
old() { touch -h -d '8 days ago' "$@"; }

# Case table: name in the temporary folder, what it is, whether clean removes it.
printf 'dump' >"$TMPDIR/$g1.ZUVO"; old "$TMPDIR/$g1.ZUVO"             # removed
printf 'dump' >"$TMPDIR/$g5.ZUVO"; old "$TMPDIR/$g5.ZUVO"             # removed (lower-case hex)
printf 'new' >"$TMPDIR/$g2.ZUVO"; touch -d '6 days ago' "$TMPDIR/$g2.ZUVO"  # kept: younger than a week
printf 'x' >"$TMPDIR/$g3.zuvo"; old "$TMPDIR/$g3.zuvo"                # kept: another name
printf 'x' >"$TMPDIR/notaguid.ZUVO"; old "$TMPDIR/notaguid.ZUVO"      # kept: another name
printf 'x' >"$TMPDIR/{1-2-3-4-5}.ZUVO"; old "$TMPDIR/{1-2-3-4-5}.ZUVO"  # kept: another name
printf 'target' >"$work/elsewhere/$g4.ZUVO"; old "$work/elsewhere/$g4.ZUVO"
ln -s "$work/elsewhere/$g4.ZUVO" "$TMPDIR/$g4.ZUVO"; old "$TMPDIR/$g4.ZUVO"  # kept: a link, and its target
mkdir "$TMPDIR/$g3.ZUVO"; old "$TMPDIR/$g3.ZUVO"                      # kept: a folder
if [ "$(id -u)" = 0 ]; then
  other='{99999999-8888-7777-6666-555555555555}.ZUVO'
  printf 'x' >"$TMPDIR/$other"; chown 65534 "$TMPDIR/$other"; old "$TMPDIR/$other"  # kept: another user's
fi

out=$("$register" clean) || fail "clean: exit $?"
grep -qF "removed 2 .ZUVO files older than a week (8 bytes)" <<<"$out" || fail "clean said: $out"
for gone in "$g1.ZUVO" "$g5.ZUVO"; do [ ! -e "$TMPDIR/$gone" ] || fail "$gone stayed"; done
for kept in "$g2.ZUVO" "$g3.zuvo" notaguid.ZUVO "{1-2-3-4-5}.ZUVO" "$g3.ZUVO" ${other:+"$other"}; do
  [ -e "$TMPDIR/$kept" ] || fail "$kept was removed"
done
[ -L "$TMPDIR/$g4.ZUVO" ] || fail "the link was removed"
[ -f "$work/elsewhere/$g4.ZUVO" ] || fail "the link's target was removed"

out=$("$register" clean) || fail "clean again: exit $?"
grep -qF "removed 0 " <<<"$out" || fail "clean again said: $out"
"$register" clean extra >/dev/null 2>&1; [ $? = 2 ] || fail "clean extra: not a usage error"

[ "$failures" = 0 ] && echo "clean: all cases passed"
exit $((failures != 0))
