#!/usr/bin/env bash
# Builds both targets and runs every test: Linux (warnings as errors), Linux
# under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzzers for a
# bounded time, the Windows build under Wine, and the Debian packages, built
# with dpkg-buildpackage, installed, used and purged.
#   tools/test.sh [linux|sanitize|fuzz|windows|package]...   (default: all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
stages=("$@")
[ ${#stages[@]} -ne 0 ] || stages=(linux sanitize fuzz windows package)
fuzz_seconds=${FUZZ_SECONDS:-60}

[ -n "${VARNEL_TEST_NESTED:-}" ] || "$root/tools/install-deps.sh"

# Tests send nothing beyond loopback; a private network namespace makes sure.
isolated() {
  if [ "$(id -u)" = 0 ] && unshare --net true 2>/dev/null; then
    unshare --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
  else
    "$@"
  fi
}

linux() {
  cmake -S "$root" -B "$out/linux" -DVARNEL_WERROR=ON -DVARNEL_BENCHMARKS=ON
  cmake --build "$out/linux" -j"$jobs"
  isolated ctest --test-dir "$out/linux" -j"$jobs" --output-on-failure --timeout 300
}

# The sanitizer and fuzz builds compile Debian's cJSON source with their own
# instrumentation.
cjson_source() {
  mkdir -p "$out"
  "$root/tools/deps/cjson-source.sh" "$out/cjson-src" >"$out/cjson-source.log" 2>&1 || {
    cat "$out/cjson-source.log"
    return 1
  }
}

sanitize() {
  cjson_source
  cmake -S "$root" -B "$out/sanitize" -DVARNEL_WERROR=ON -DVARNEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
    -DVARNEL_CJSON_SOURCE_DIR="$out/cjson-src"
  cmake --build "$out/sanitize" -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    isolated ctest --test-dir "$out/sanitize" -j"$jobs" --output-on-failure --timeout 600
}

fuzz() {
  cjson_source
  CC=clang-16 CXX=clang++-16 cmake -S "$root" -B "$out/fuzz" -DVARNEL_FUZZ=ON -DVARNEL_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_CJSON_SOURCE_DIR="$out/cjson-src"
  cmake --build "$out/fuzz" -j"$jobs"
  # Every seed corpus is replayed once before the fuzzers explore.
  isolated ctest --test-dir "$out/fuzz" -j"$jobs" --output-on-failure --timeout 600
  local dir="$out/fuzz/runs"
  mkdir -p "$dir"
  for f in $(find "$out/fuzz/fuzz" -type f -name 'fuzz_*' -perm -u+x | sort); do
    local name=$(basename "$f")
    mkdir -p "$dir/$name/corpus" "$dir/$name/data" "$dir/$name/machine" "$dir/$name/registry"
    local seeds="$root/fuzz/corpus/$name" options=(-max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=1)
    [ -f "$seeds.dict" ] && options+=(-dict="$seeds.dict")
    echo "fuzzing $name for ${fuzz_seconds}s"
    # Whatever a fuzzed request reaches stays in the run's own folders; new
    # inputs go to the run's corpus, the seeds are only read.
    (cd "$dir/$name" && VARNEL_DATA_DIR="$dir/$name/data" VARNEL_MACHINE_DATA_DIR="$dir/$name/machine" \
      VARNEL_REGISTRY_DIR="$dir/$name/registry" isolated "$f" "${options[@]}" corpus "$seeds" \
      > log.txt 2>&1) || { tail -50 "$dir/$name/log.txt"; return 1; }
    # The coverage it reached: libFuzzer's last status line.
    echo "$name: $(grep -E '^#[0-9]+' "$dir/$name/log.txt" | tail -1)"
  done
}

windows() {
  "$root/tools/deps/mingw-deps.sh" "$out/mingw-deps"
  # Wine's server must live in the same network namespace as the tests.
  VARNEL_TEST_NESTED=1 isolated "$root/tools/test.sh" windows_in_namespace
}

windows_in_namespace() {
  export WINEPREFIX="$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  # A server left from an earlier run lives outside this namespace: replace it.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -p </dev/null >/dev/null 2>&1
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
  # A crash must fail its test, not wait in a dialog.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  # Warm start: Wine's helper processes must not come up inside a test and hold its pipes.
  wine cmd /c exit </dev/null >/dev/null 2>&1
  # Wine's desktop process ends once nothing uses it, and the next program that
  # needs it (install mode's COM does) starts it again holding that program's
  # pipes: keep it in use for the whole run (the server's end stops this too).
  wine cmd /c "ping -n 86400 127.0.0.1 >nul" </dev/null >/dev/null 2>&1 &
  cmake -S "$root" -B "$out/windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DMINGW_DEPS_PREFIX="$out/mingw-deps" -DVARNEL_WERROR=ON
  cmake --build "$out/windows" -j"$jobs"
  # Under load a Wine process now and then dies while it starts, before the
  # test's own code runs; such a test gets two more runs. A fault of ours
  # fails every run.
  ctest --test-dir "$out/windows" -j4 --output-on-failure --timeout 300 --repeat until-pass:3
}

package() {
  local dir="$out/package" chrome_id=abcdefghijklmnopabcdefghijklmnop firefox_id=bank-extension@example.invalid
  rm -rf "$dir"
  mkdir -p "$dir/varnel"
  # dpkg-buildpackage works in the source folder and writes the packages
  # beside it: build from a clean copy of the checkout.
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    tar -C "$root" --null -T - --ignore-failed-read -cf - | tar -C "$dir/varnel" -xf -
  (cd "$dir/varnel" && VARNEL_CHROME_EXTENSION_IDS=$chrome_id VARNEL_FIREFOX_EXTENSION_IDS=$firefox_id \
    isolated dpkg-buildpackage -us -uc -b -j"$jobs")
  lintian --fail-on error --display-info "$dir"/varnel_*.changes
  "$root/tests/packaging/debian_install.sh" "$dir" "$chrome_id" "$firefox_id"
}

for s in "${stages[@]}"; do
  [ -n "${VARNEL_TEST_NESTED:-}" ] || echo "=== $s ==="
  "$s"
done
[ -n "${VARNEL_TEST_NESTED:-}" ] || echo "all stages passed: ${stages[*]}"
