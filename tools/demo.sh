#!/usr/bin/env bash
# The integration kit's demo: builds varnel, starts the demo page with the
# demo authority (tests/support/test_ca.sh) on http://127.0.0.1:8470/ and,
# when there is a display, opens it in Chromium with the reference
# extension loaded (a profile of the demo's own), else in the default
# browser. Keys and certificates go to a demo folder of the build
# (build/run/kit-demo), not to the user's own stores. Ctrl-C ends it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}/run
port=8470  # the origin in integration/extension/pages.json
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -DVARNEL_TESTS=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target varnel varnel-register >/dev/null
extension=$build/integration/extension
demo=$build/kit-demo
rm -rf "$demo"
mkdir -p -m 0700 "$demo"/{user,machine,registry,tmp,authority,chromium}

# The host the browser starts: varnel with the demo's stores.
cat > "$demo/varnel-host.sh" <<HOST
#!/bin/sh
export VARNEL_DATA_DIR='$demo/user' VARNEL_MACHINE_DATA_DIR='$demo/machine' VARNEL_REGISTRY_DIR='$demo/registry' TMPDIR='$demo/tmp'
exec '$build/host/varnel' "\$@"
HOST
chmod 0700 "$demo/varnel-host.sh"
host_name=$(sed -n 's/.*hostName: "\([^"]*\)".*/\1/p' "$extension/config.js")
# Chromium's id of an unpacked extension: the manifest key's SHA-256, 32 hex digits mapped to a-p.
key=$(sed -n 's/.*"key": "\([^"]*\)".*/\1/p' "$extension/manifest.json")
chrome_id=$(base64 -d <<< "$key" | sha256sum | head -c 32 | tr 0-9a-f a-p)
gecko_id=$(sed -n 's/.*"gecko": { "id": "\([^"]*\)".*/\1/p' "$extension/manifest.json")
"$build/tools/register/varnel-register" install --host "$demo/varnel-host.sh" --name "$host_name" \
  --browser chromium --chrome-extension "$chrome_id" --dir "$demo/chromium/NativeMessagingHosts" >/dev/null

pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT
node "$root/integration/demo/main.js" "$port" "$root/tests/support/test_ca.sh" "$demo/authority" &
pids+=($!)
url=http://127.0.0.1:$port/
sleep 1
chromium=/usr/lib/chromium/chromium
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$chromium" ]; then
  sandbox=()
  [ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
  "$chromium" --user-data-dir="$demo/chromium" --no-first-run --no-default-browser-check "${sandbox[@]}" \
    --load-extension="$extension" "$url" >"$demo/chromium.log" 2>&1 &
  pids+=($!)
  echo "Chromium shows the demo with the reference extension ($url)."
else
  [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && command -v xdg-open >/dev/null && xdg-open "$url" || true
  cat <<TEXT
The demo page is at $url. In your browser, load the reference extension:
  Chromium, Chrome, Edge: chrome://extensions, developer mode, "Load unpacked": $extension
    and register varnel for it:  $build/tools/register/varnel-register install --host $demo/varnel-host.sh --chrome-extension $chrome_id
  Firefox: about:debugging, "Load Temporary Add-on": $extension/manifest.json
    and register varnel for it:  $build/tools/register/varnel-register install --host $demo/varnel-host.sh --firefox-extension $gecko_id
TEXT
fi
echo "Ctrl-C ends the demo."
wait "${pids[0]}"
