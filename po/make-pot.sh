#!/bin/sh
# Writes the template of the messages: every text in the sources passed to
# Tr or TrLater, or to the tools' reporters that translate what they say
# (Fail, Failed, Report), outside the tests and the build folders (build/,
# obj-*/ of the Debian build). usage: po/make-pot.sh [OUT] (default po/varnel.pot)
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$src/po/varnel.pot}
cd "$src"
find . \( -path ./build -o -path './obj-*' -o -path ./debian -o -path ./tests -o -path ./bench -o -path ./fuzz \) -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | LC_ALL=C sort |
  xargs grep -lE 'Tr(Later)?\(|Fail(ed)?\("|Report\(' >"$out.files"
xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=Tr --keyword=TrLater --keyword=Fail --keyword=Failed --keyword=Report:2 \
  --package-name=varnel \
  --msgid-bugs-address= --omit-header --add-location=file --sort-by-file --files-from="$out.files" -o "$out"
rm -f "$out.files"
