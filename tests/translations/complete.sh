#!/usr/bin/env bash
# Every message in the sources is in the template and translated in every
# catalogue: the template made afresh from the sources equals po/varnel.pot,
# and msgcmp finds a translation for each of its msgids in each .po (an
# empty or fuzzy translation counts as missing).
#   complete.sh SOURCE_DIR
set -uo pipefail
src=$1
work=$(mktemp -d -t varnel-catalogues.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

"$src/po/make-pot.sh" "$work/fresh.pot" || { echo "FAIL xgettext"; exit 1; }
if ! diff -u "$src/po/varnel.pot" "$work/fresh.pot"; then
  echo "FAIL po/varnel.pot is not the template of the sources (run po/make-pot.sh)"
  failures=$((failures + 1))
fi
catalogues=0
for po in "$src"/po/*.po; do
  catalogues=$((catalogues + 1))
  if ! msgcmp "$po" "$work/fresh.pot"; then
    echo "FAIL $(basename "$po"): a message of the sources has no translation"
    failures=$((failures + 1))
  fi
  if ! msgfmt --check -o /dev/null "$po"; then
    echo "FAIL $(basename "$po"): msgfmt --check"
    failures=$((failures + 1))
  fi
done
[ "$catalogues" -gt 0 ] || { echo "FAIL no catalogue in po/"; failures=$((failures + 1)); }
echo "$catalogues catalogues, $(grep -c '^msgid' "$work/fresh.pot") messages, $failures failures"
[ "$failures" -eq 0 ]
