#!/usr/bin/env bash
# The main job: builds varnel for Linux, starts it as a native-messaging
# host and answers requests through the client tool.
#   tools/run.sh [REQUEST...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/linux}
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -DVARNEL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target varnel nmclient >/dev/null
[ $# -gt 0 ] || set -- '{"function":"ZUVO_GetVersion","params":[],"randomId":"1"}'
exec "$build/tools/nmclient/nmclient" "$build/host/varnel" "$@"
