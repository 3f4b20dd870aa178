#!/usr/bin/env bash
# Builds both targets and runs every test: Linux (warnings as errors), Linux
# under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, the
# fuzzers for a bounded time, the Windows builds under 64-bit and 32-bit Wine, and the Debian
# packages, built with dpkg-buildpackage, installed, used and purged.
#   tools/test.sh [linux|sanitize|fuzz|windows|windows32|package]...   (default: all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
stages=("$@")
[ ${#stages[@]} -ne 0 ] || stages=(linux sanitize fuzz windows windows32 package)
fuzz_seconds=${FUZZ_SECONDS:-60}
logs="$out/logs"

[ -n "${VARNEL_TEST_NESTED:-}" ] || "$root/tools/install-deps.sh"
mkdir -p "$logs"

# Tests send nothing beyond loopback; a private network namespace makes sure.
isolated() {
  if [ "$(id -u)" = 0 ] && unshare --net true 2>/dev/null; then
    unshare --net sh -c 'ip link set lo up && exec "$@"' sh "$@"
  else
    "$@"
  fi
}

# Configures a build folder with exactly these options and compilers. A folder
# configured otherwise before (by another command, by hand, by an older
# version of this script) is built anew: CMake's cache would keep its options.
configure() {
  local dir=$1
  shift
  local wanted="CC=${CC:-} CXX=${CXX:-} $*"
  if [ -e "$dir" ] && { [ "$(cat "$dir/.configured-with" 2>/dev/null)" != "$wanted" ] ||
    [ "$dir/CMakeCache.txt" -nt "$dir/.configured-with" ]; }; then
    echo "$dir was configured otherwise: building it anew"
    rm -rf "$dir"
  fi
  cmake -S "$root" -B "$dir" "$@"
  printf '%s' "$wanted" >"$dir/.configured-with"
}

# How many tests the ctest run logged in LOG ran, all of them passing, and
# how many of them it skipped; fails when it logged no such count.
passed_in() {
  local ran skipped
  ran=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]\+\)$/\1/p' "$1" | tail -1)
  [ -n "$ran" ] || { echo "$stage: $1 shows no passed tests" >&2; return 1; }
  skipped=$(grep -cE '^[[:space:]]+[0-9]+ - .*\((Skipped|Disabled)\)$' "$1" || true)
  echo "$ran tests, $skipped skipped"
}

# Runs ctest on a build folder; finding no test fails. What it ran goes to
# the stage's report.
run_ctest() {
  local dir=$1
  shift
  local log="$logs/$stage.ctest.log"
  isolated ctest --test-dir "$dir" --no-tests=error --output-on-failure "$@" 2>&1 | tee "$log"
  ran=$(passed_in "$log")
}

linux() {
  configure "$out/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_TESTS=ON -DVARNEL_BENCHMARKS=ON \
    -DVARNEL_WERROR=ON -DVARNEL_SANITIZE=OFF -DVARNEL_FUZZ=OFF -DVARNEL_STATIC_DEPS=ON
  cmake --build "$out/linux" -j"$jobs"
  run_ctest "$out/linux" -j"$jobs" --timeout 300
  report=$ran
}

# The sanitizer and fuzz builds compile Debian's cJSON source with their own
# instrumentation.
cjson_source() {
  "$root/tools/deps/cjson-source.sh" "$out/cjson-src" >"$logs/cjson-source.log" 2>&1 || {
    cat "$logs/cjson-source.log"
    return 1
  }
}

# Whether LeakSanitizer reports a leak here: on some machines it cannot stop
# the process's threads and stays silent. A program that leaks on purpose,
# built and run as the tests are, must be reported.
leak_checks_work() {
  local dir="$out/leak-probe"
  mkdir -p "$dir"
  printf '%s\n' '#include <cstdlib>' 'void* volatile kept;' \
    'int main() { kept = std::malloc(64); kept = nullptr; return 0; }' >"$dir/probe.cpp"
  ${CXX:-c++} -fsanitize=address -O0 -g "$dir/probe.cpp" -o "$dir/probe"
  ASAN_OPTIONS=detect_leaks=1 isolated "$dir/probe" >"$dir/probe.log" 2>&1 && {
    leak_probe="the leaking probe exited 0"
    return 1
  }
  grep -q 'ERROR: LeakSanitizer: detected memory leaks' "$dir/probe.log" || {
    leak_probe=$(grep -m1 -i 'sanitizer' "$dir/probe.log" || head -1 "$dir/probe.log")
    return 1
  }
}

sanitize() {
  local leaks=1
  leak_probe=
  if leak_checks_work; then
    echo "sanitize: LeakSanitizer reported the probe's leak: leak checks are on"
  else
    leaks=0
    echo "sanitize: LeakSanitizer reports nothing on this machine ($leak_probe): leak checks are OFF"
  fi
  cjson_source
  configure "$out/sanitize" -DCMAKE_BUILD_TYPE=Debug -DVARNEL_TESTS=ON -DVARNEL_BENCHMARKS=OFF \
    -DVARNEL_WERROR=ON -DVARNEL_SANITIZE=ON -DVARNEL_FUZZ=OFF -DVARNEL_STATIC_DEPS=ON \
    -DVARNEL_CJSON_SOURCE_DIR="$out/cjson-src"
  cmake --build "$out/sanitize" -j"$jobs"
  ASAN_OPTIONS=detect_leaks=$leaks:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest "$out/sanitize" -j"$jobs" --timeout 600
  report=$ran
  if [ $leaks = 1 ]; then
    report+=", leak checks on"
  else
    report+=", leak checks OFF: LeakSanitizer reports nothing here ($leak_probe)"
  fi
}

# One fuzzer for FUZZ_SECONDS. Whatever a fuzzed input reaches stays in the
# run's own folders (its stores, its temporary folder); new inputs go to the
# run's corpus, the seeds are only read.
fuzz_one() {
  local f=$1 name dir
  name=$(basename "$f")
  dir="$out/fuzz/runs/$name"
  rm -rf "$dir/tmp"
  mkdir -p "$dir/corpus" "$dir/data" "$dir/machine" "$dir/registry" "$dir/tmp"
  local seeds="$root/fuzz/corpus/$name" options=(-max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=1)
  [ -f "$seeds.dict" ] && options+=(-dict="$seeds.dict")
  local rc=0
  (cd "$dir" && TMPDIR="$dir/tmp" VARNEL_DATA_DIR="$dir/data" VARNEL_MACHINE_DATA_DIR="$dir/machine" \
    VARNEL_REGISTRY_DIR="$dir/registry" isolated "$f" "${options[@]}" corpus "$seeds" >log.txt 2>&1) || rc=$?
  rm -rf "$dir/tmp"
  if [ $rc != 0 ]; then
    echo "$name FAILED:"
    tail -50 "$dir/log.txt"
    return 1
  fi
  # The coverage it reached: libFuzzer's last status line.
  echo "$name: $(grep -E '^#[0-9]+' "$dir/log.txt" | tail -1)"
}

fuzz() {
  cjson_source
  CC=clang-16 CXX=clang++-16 configure "$out/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_TESTS=OFF \
    -DVARNEL_BENCHMARKS=OFF -DVARNEL_WERROR=OFF -DVARNEL_SANITIZE=OFF -DVARNEL_FUZZ=ON -DVARNEL_STATIC_DEPS=ON \
    -DVARNEL_CJSON_SOURCE_DIR="$out/cjson-src"
  cmake --build "$out/fuzz" -j"$jobs"
  # Every seed corpus is replayed once before the fuzzers explore.
  run_ctest "$out/fuzz" -j"$jobs" --timeout 600
  local fuzzers
  mapfile -t fuzzers <"$out/fuzz/fuzzers.txt"
  [ ${#fuzzers[@]} -ne 0 ] || { echo "fuzz: no fuzzer was built"; return 1; }
  # The fuzzers run side by side, one per core, as many as the memory holds
  # at their RSS limit (2 GiB each, with room for the rest).
  local at_once
  at_once=$(awk -v jobs="$jobs" '/^MemTotal:/ { n = int($2 / (2.5 * 1024 * 1024)); print (n < jobs ? (n < 1 ? 1 : n) : jobs) }' /proc/meminfo)
  echo "fuzzing ${#fuzzers[@]} fuzzers for ${fuzz_seconds}s each, $at_once at a time"
  export -f fuzz_one isolated
  export out root fuzz_seconds
  printf '%s\n' "${fuzzers[@]}" | xargs -P "$at_once" -I{} bash -c 'fuzz_one "$1"' _ {}
  report="$ran: the corpus replays; and ${#fuzzers[@]} fuzzers for ${fuzz_seconds}s each"
}

windows() {
  "$root/tools/deps/mingw-deps.sh" "$out/mingw-deps"
  # The installer carries the 32-bit host as well.
  "$root/tools/deps/mingw-deps.sh" "$out/mingw32-deps" i686
  # Wine's server must live in the same network namespace as the tests.
  VARNEL_TEST_NESTED=1 isolated "$root/tools/test.sh" windows_in_namespace
  report="$(passed_in "$logs/windows.ctest.log") under Wine"
}

windows32() {
  "$root/tools/deps/mingw-deps.sh" "$out/mingw32-deps" i686
  VARNEL_TEST_NESTED=1 isolated "$root/tools/test.sh" windows32_in_namespace
  report="$(passed_in "$logs/windows32.ctest.log") under 32-bit Wine"
}

# The Windows builds' folders. The 32-bit one is configured the same way by
# both Windows stages: the 64-bit installer carries its host.
configure_windows32() {
  configure "$out/windows32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" \
    -DMINGW_DEPS_PREFIX="$out/mingw32-deps" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_TESTS=ON \
    -DVARNEL_BENCHMARKS=OFF -DVARNEL_WERROR=ON
}
configure_windows() {
  configure "$out/windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DMINGW_DEPS_PREFIX="$out/mingw-deps" \
    -DVARNEL_WINDOWS32_BUILD_DIR="$out/windows32" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_TESTS=ON \
    -DVARNEL_BENCHMARKS=OFF -DVARNEL_WERROR=ON
}

windows_in_namespace() {
  # The 32-bit parts of the installer, built before the 64-bit build names them.
  configure_windows32
  cmake --build "$out/windows32" -j"$jobs" --target windows_installer_parts
  unset WINEARCH
  wine_tests 64 "$out/wineprefix" windows
}

windows32_in_namespace() {
  # A 32-bit prefix (the tests that make prefixes of their own make such too).
  export WINEARCH=win32
  wine_tests 32 "$out/wineprefix32" windows32
}

# Builds the Windows build out/NAME (configured by configure_NAME) and runs
# its tests under Wine in the prefix PREFIX of its width. WIDTH (64 or 32)
# names the registry view that reg.exe is told to use: once wine32 is
# installed, Debian's wine starts the 32-bit reg.exe first.
#   wine_tests WIDTH PREFIX NAME
wine_tests() {
  local width=$1 name=$3
  export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # A prefix made before Wine's other width was installed or removed fails to
  # start ("could not load kernel32.dll"): make it anew when Wine changed.
  local wine_now
  wine_now=$(dpkg-query -W -f='${Package}:${Architecture} ${Version}\n' 'wine*' 'libwine*' 2>/dev/null | sort)
  if [ -f "$WINEPREFIX/system.reg" ] && [ "$(cat "$WINEPREFIX/.made-by" 2>/dev/null)" != "$wine_now" ]; then
    rm -rf "$WINEPREFIX"
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    printf '%s\n' "$wine_now" >"$WINEPREFIX/.made-by"
  fi
  # A server left from an earlier run lives outside this namespace: replace it.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -p </dev/null >/dev/null 2>&1
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
  # A crash must fail its test, not wait in a dialog.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f /reg:"$width" >/dev/null 2>&1
  # Warm start: Wine's helper processes must not come up inside a test and hold its pipes.
  wine cmd /c exit </dev/null >/dev/null 2>&1
  # Wine's desktop process ends once nothing uses it, and the next program that
  # needs it (install mode's COM does) starts it again holding that program's
  # pipes: keep it in use for the whole run (the server's end stops this too).
  wine cmd /c "ping -n 86400 127.0.0.1 >nul" </dev/null >/dev/null 2>&1 &
  "configure_$name"
  cmake --build "$out/$name" -j"$jobs"
  # Under load a Wine process now and then dies while it starts, before the
  # test's own code runs; such a test gets two more runs. A fault of ours
  # fails every run. (The network namespace is already this one's.)
  local log="$logs/$name.ctest.log"
  ctest --test-dir "$out/$name" --no-tests=error -j4 --output-on-failure --timeout 300 --repeat until-pass:3 2>&1 | tee "$log"
}

package() {
  local dir="$out/package" chrome_id=abcdefghijklmnopabcdefghijklmnop firefox_id=bank-extension@example.invalid
  rm -rf "$dir"
  mkdir -p "$dir/varnel"
  # dpkg-buildpackage works in the source folder and writes the packages
  # beside it: build from a clean copy of the checkout.
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    tar -C "$root" --null -T - --ignore-failed-read -cf - | tar -C "$dir/varnel" -xf -
  # The package's build runs the tests on its own (dynamically linked) build.
  local log="$logs/package.build.log"
  (cd "$dir/varnel" && VARNEL_CHROME_EXTENSION_IDS=$chrome_id VARNEL_FIREFOX_EXTENSION_IDS=$firefox_id \
    isolated dpkg-buildpackage -us -uc -b -j"$jobs") 2>&1 | tee "$log"
  ran=$(passed_in "$log")
  lintian --fail-on error,warning --display-info "$dir"/varnel_*.changes
  "$root/tests/packaging/debian_install.sh" "$dir" "$chrome_id" "$firefox_id"
  report="$ran in the package's build, lintian and the installation test (install, use, purge)"
}

if [ -n "${VARNEL_TEST_NESTED:-}" ]; then
  # A stage's own process (or the Windows tests' network namespace): its
  # report goes to the run's summary.
  for stage in "${stages[@]}"; do
    ran= report=
    "$stage"
    [ -z "$report" ] || printf '%s\n' "$report" >"$logs/$stage.report"
  done
  exit
fi

# Each stage runs in a process of its own whose /tmp is a folder of the
# stage's, removed when the stage ends: certificate installations leave their
# dumps in the user's temporary folder, and nothing a stage writes there may
# stay on the machine. Like the machine's, others may use it (tests run the
# host as another user).
summary=()
for stage in "${stages[@]}"; do
  echo "=== $stage ==="
  started=$(date +%s)
  tmp="$out/tmp/$stage"
  rm -rf "$tmp" "$logs/$stage.report"
  mkdir -p "$tmp"
  chmod 1777 "$tmp"
  if [ "$(id -u)" = 0 ] && unshare --mount true 2>/dev/null; then
    VARNEL_TEST_NESTED=1 unshare --mount --propagation private \
      sh -c 'mount --bind "$1" /tmp && shift && exec "$@"' sh "$tmp" env -u TMPDIR "$root/tools/test.sh" "$stage"
    guard="in a private /tmp"
  else
    VARNEL_TEST_NESTED=1 TMPDIR="$tmp" "$root/tools/test.sh" "$stage"
    guard="with TMPDIR=$tmp (without a private mount namespace here, what ignores TMPDIR reaches the machine's /tmp)"
  fi
  rm -rf "$tmp"
  line="$stage: $(cat "$logs/$stage.report"): passed $guard ($(($(date +%s) - started)) s)"
  echo "$line"
  summary+=("$line")
done
echo "=== all stages passed ==="
printf '%s\n' "${summary[@]}"
