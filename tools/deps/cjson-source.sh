#!/usr/bin/env bash
# Unpacks Debian's cJSON source, so that the sanitizer and fuzz builds compile
# it with their own instrumentation (the system's library has none, and a
# fuzzer sees nothing inside it). Nothing of the source is kept in the repository.
#   usage: tools/deps/cjson-source.sh <folder>    (cJSON.c and cJSON.h end up in it)
set -euo pipefail
folder=$(realpath -m "${1:?usage: $0 <folder>}")
mkdir -p "$(dirname "$folder")"
. "$(dirname "$0")/debian-source.sh"
debian_source cjson "$folder"
[ -f "$folder/cJSON.c" ] && [ -f "$folder/cJSON.h" ]
