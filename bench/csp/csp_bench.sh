#!/bin/bash
# SM2 single requests through our CSP DLL under Wine against the same
# requests through our Linux provider natively, in one run, with what Wine's
# own start and call overhead come to; and the provider load (the first
# CryptAcquireContext of a process) of our CSP DLLs against Wine's rsaenh.
#   csp_bench.sh LINUX_BUILD WINDOWS_BUILD [REQUESTS] [PROCESSES]
# REQUESTS per variant (default 50), PROCESSES fresh processes per load
# figure (default 15). Wine runs in a prefix of its own, removed afterwards.
set -euo pipefail
linux_build=$(realpath "${1:?usage: csp_bench.sh LINUX_BUILD WINDOWS_BUILD [REQUESTS] [PROCESSES]}")
windows_build=$(realpath "${2:?usage: csp_bench.sh LINUX_BUILD WINDOWS_BUILD [REQUESTS] [PROCESSES]}")
requests=${3:-50}
processes=${4:-15}
native="$linux_build/bench/csp/bench_csp"
windows="$windows_build/bench/csp/bench_csp.exe"
register="$windows_build/tools/register/varnel-register.exe"
dlls="$windows_build/platform/crypto/csp/windows"
for f in "$native" "$windows" "$register" "$dlls/varnelsm2.dll"; do
  [ -e "$f" ] || { echo "csp_bench: missing $f (configure both builds with VARNEL_BENCHMARKS=ON)" >&2; exit 2; }
done

sm2='Varnel SM2 Software Cryptographic Provider'
rsa='Varnel RSA Software Cryptographic Provider'
rsaenh='Microsoft Enhanced Cryptographic Provider v1.0'
work=$(mktemp -d /tmp/varnel-csp-bench.XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
# The 64-bit loader: the DLLs and bench_csp.exe are 64-bit images.
wine64=/usr/lib/wine/wine64

figure() { tr -d '\r' | sed -n "s/^$1 //p"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }'; }
ms_now() { date +%s%N; }

# Native: our Linux providers, in a key store of the run's own.
export VARNEL_DATA_DIR="$work/data"
native_request=$("$native" requests "$requests" | figure request_ms)
native_round=$("$native" rounds "$sm2" 1000 | figure round_us)

wineboot -i >/dev/null 2>&1 </dev/null
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
"$wine64" "$register" install-providers --providers "$dlls" >/dev/null 2>&1 </dev/null
run() { "$wine64" "$windows" "$@" </dev/null 2>/dev/null; }
run load "$rsaenh" >/dev/null  # a warm server and warm file caches for every figure below

wine_request=$(run requests "$requests" | figure request_ms)
wine_round_sm2=$(run rounds "$sm2" 1000 | figure round_us)
wine_round_rsaenh=$(run rounds "$rsaenh" 1000 | figure round_us)
load_of() {
  for _ in $(seq "$processes"); do run load "$1" | figure load_ms; done | median
}
load_sm2=$(load_of "$sm2")
load_rsa=$(load_of "$rsa")
load_rsaenh=$(load_of "$rsaenh")
# Wine's own start of a process that does nothing (bench_csp's usage answer).
start=$(for _ in $(seq "$processes"); do
  t0=$(ms_now); run >/dev/null || true; echo $((($(ms_now) - t0) / 1000))
done | median)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf 'SM2 single request, median of %s (ms)\n' "$requests"
printf '  native, our Linux provider          %8.3f\n' "$native_request"
printf '  Wine, our CSP through advapi32      %8.3f   %s x native\n' "$wine_request" "$(ratio "$wine_request" "$native_request")"
printf 'empty CryptAcquireContext round, median of 1000 (us)\n'
printf '  native, our SM2 provider            %8.2f\n' "$native_round"
printf '  Wine, our SM2 CSP                   %8.2f\n' "$wine_round_sm2"
printf '  Wine, rsaenh                        %8.2f\n' "$wine_round_rsaenh"
printf 'first CryptAcquireContext of a process, median of %s processes (ms)\n' "$processes"
printf '  Wine, rsaenh                        %8.3f\n' "$load_rsaenh"
printf '  Wine, varnelsm2.dll                 %8.3f   %s x rsaenh\n' "$load_sm2" "$(ratio "$load_sm2" "$load_rsaenh")"
printf '  Wine, varnelrsa.dll                 %8.3f   %s x rsaenh\n' "$load_rsa" "$(ratio "$load_rsa" "$load_rsaenh")"
printf 'Wine starting a process that does nothing, median of %s (us): %s\n' "$processes" "$start"
