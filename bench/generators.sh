#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Compares the password generators with the Debian tools people use for the same job:
#   apg -a 0 -m 10 -x 14 -M l   (FIPS-181 pronounceable)  against types 0 and 1
#   pwgen -s 12                  (secure random)          against types 2, 3 and 4
# Each side makes the same number of passwords (N, default 1,000,000). Ours go into one
# used-password set, as in a batch. Rates are passwords per CPU second (user + system), the
# figure Google Benchmark reports, so other load on the machine does not skew the ratios.
# Targets: pronounceable >= 5x apg, pattern types >= 10x pwgen -s, the set < 100 bytes/password.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSARIL_BUILD_DIR:-$root/build}
n=${N:-1000000}

for tool in apg pwgen jq; do
    command -v "$tool" >/dev/null || { echo "generators.sh: $tool is not installed" >&2; exit 1; }
done
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j2 --target generators_bench >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# CPU seconds (user + system) of a command whose output is discarded.
cpu_seconds() {
    local TIMEFORMAT='%3U %3S'
    { time "$@" >/dev/null 2>&1; } 2>"$tmp/time"
    awk '{ printf "%.3f", $1 + $2 }' "$tmp/time"
}

echo "== Tessaril generators (Google Benchmark) =="
"$build/bench/generators_bench" --benchmark_out="$tmp/bench.json" --benchmark_out_format=json

echo
echo "== Debian tools, $n passwords each =="
apg_cpu=$(cpu_seconds apg -a 0 -m 10 -x 14 -M l -n "$n")
pwgen_cpu=$(cpu_seconds pwgen -s -1 12 "$n")
apg_rate=$(awk -v n="$n" -v t="$apg_cpu" 'BEGIN { printf "%.0f", n / t }')
pwgen_rate=$(awk -v n="$n" -v t="$pwgen_cpu" 'BEGIN { printf "%.0f", n / t }')
printf 'apg -a 0 -m 10 -x 14 -M l: %8.3f s CPU, %9d passwords/s\n' "$apg_cpu" "$apg_rate"
printf 'pwgen -s 12:               %8.3f s CPU, %9d passwords/s\n' "$pwgen_cpu" "$pwgen_rate"

echo
echo "== Batch of 1,000,000 unique passwords, lengths 10 to 14 =="
printf '%-5s %14s %-10s %8s %7s %14s\n' type passwords/s against ratio target bytes/password
status=0
for type in 0 1 2 3 4; do
    rate=$(jq -r ".benchmarks[] | select(.name == \"BM_Batch/type:$type/iterations:1\")
                 | .passwords_per_second" "$tmp/bench.json")
    bytes=$(jq -r ".benchmarks[] | select(.name == \"BM_Batch/type:$type/iterations:1\")
                  | .bytes_per_password" "$tmp/bench.json")
    if [ "$type" -le 1 ]; then other=apg; other_rate=$apg_rate; target=5
    else other=pwgen; other_rate=$pwgen_rate; target=10; fi
    ratio=$(awk -v a="$rate" -v b="$other_rate" 'BEGIN { printf "%.1f", a / b }')
    printf '%-5s %14.0f %-10s %7sx %6sx %14.1f\n' "$type" "$rate" "$other" "$ratio" "$target" "$bytes"
    if awk -v r="$ratio" -v t="$target" -v b="$bytes" 'BEGIN { exit !(r < t || b >= 100) }'; then
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "All targets met." || echo "Some targets were missed."
exit "$status"
