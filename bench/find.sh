#!/bin/sh
# SPDX-License-Identifier: AGPL-3.0-or-later
# Time to find the SSN password in payslip-like PDFs with `tessaril find`, against
# `pdftotext -f 1 -l 1 FILE - | grep -oP PATTERN` run per file:
#   - COUNT one-page payslips (default 500), each with its own number;
#   - one document of PAGES payslip pages (default 1000), whose time per page and peak memory
#     are reported (the whole document is searched, as a batch does).
# Usage: bench/find.sh BUILD_DIR [COUNT] [PAGES]
set -eu
build=${1:?build directory}
count=${2:-500}
pages=${3:-1000}
fixture="$build/tests/tessaril-fixture"
tessaril="$build/apps/tessaril"
# Library row 1: the last four digits of a Social Security Number.
pattern='(?<=\b\d{3}\p{Pd}\d{2}\p{Pd})\d{4}\b'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

# One payslip page as fixture JSON; $1 is the number that makes it differ.
payslip_page() {
    n=$1
    ssn=$(printf '%03d-%02d-%04d' $((n % 900 + 100)) $((n % 90 + 10)) $((n % 10000)))
    cat <<JSON
{"texts": [
 {"x": 72, "y": 740, "size": 16, "text": "Quillmark Payroll Services Ltd."},
 {"x": 72, "y": 720, "text": "1200 Harbour Road, Suite 400, Portland, OR 97201"},
 {"x": 72, "y": 680, "text": "Earnings statement for the period 03/01/2024 - 03/31/2024"},
 {"x": 72, "y": 660, "text": "Employee: Example Person $n    Employee ID: E-$n"},
 {"x": 72, "y": 640, "text": "SSN: $ssn    Department: Logistics"},
 {"x": 72, "y": 600, "text": "Description            Hours      Rate        Amount"},
 {"x": 72, "y": 584, "text": "Regular pay            160.00     31.25     5,000.00"},
 {"x": 72, "y": 568, "text": "Overtime                 6.50     46.88       304.72"},
 {"x": 72, "y": 552, "text": "Federal income tax                            -812.40"},
 {"x": 72, "y": 536, "text": "Social security tax                           -328.89"},
 {"x": 72, "y": 520, "text": "Medicare                                       -76.92"},
 {"x": 72, "y": 480, "text": "Net pay: 4,086.51    Direct deposit account ****4321"},
 {"x": 72, "y": 100, "size": 8, "text": "Questions about this statement? Call 1-800-555-0100."}
]}
JSON
}

echo "making $count payslips and one document of $pages pages..."
mkdir "$work/single"
i=0
while [ "$i" -lt "$count" ]; do
    { echo '{"pages": ['; payslip_page "$i"; echo ']}'; } | "$fixture" "$work/single/p$i.pdf" -
    i=$((i + 1))
done
{
    echo '{"pages": ['
    i=0
    while [ "$i" -lt "$pages" ]; do
        [ "$i" -gt 0 ] && echo ','
        payslip_page "$i"
        i=$((i + 1))
    done
    echo ']}'
} | "$fixture" "$work/long.pdf" -

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc; }

# Wall and CPU (user + system) seconds of a command; CPU time is what counts on a busy machine.
timed() {
    /usr/bin/time -f '%e %U %S' -o "$work/t" "$@" >/dev/null
    awk '{ printf "%.2f s wall, %.2f s CPU", $1, $2 + $3 }' "$work/t"
}
cpu() { awk '{ print $2 + $3 }' "$work/t"; }

export pattern work
grep_time=$(timed sh -c 'for f in "$work/single"/*.pdf; do
    pdftotext -f 1 -l 1 "$f" - | grep -oP "$pattern" >/dev/null; done')
grep_cpu=$(cpu)
find_time=$(timed "$tessaril" find --pattern "$pattern" "$work/single"/*.pdf)
find_cpu=$(cpu)
"$tessaril" find --pattern "$pattern" "$work/single"/*.pdf >"$work/found.jsonl"
found=$(grep -c '"password"' "$work/found.jsonl")

echo "$count one-page payslips:"
echo "  pdftotext | grep per file: $grep_time"
echo "  tessaril find:             $find_time ($found passwords found)"
echo "  speed-up (CPU time):       $(echo "scale=1; $grep_cpu / $find_cpu" | bc)x"

/usr/bin/time -v "$tessaril" find --pattern "$pattern" --last-page 0 "$work/long.pdf" \
    >"$work/long.jsonl" 2>"$work/time.txt"
wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
seconds=$(echo "$wall" | awk -F: '{ if (NF == 3) print $1 * 3600 + $2 * 60 + $3; else print $1 * 60 + $2 }')
rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
start=$(now)
pdftotext "$work/long.pdf" - | grep -oP "$pattern" | head -1 >/dev/null
end=$(now)
echo "one document of $pages pages: $(cat "$work/long.jsonl")"
echo "  tessaril find:        $seconds s, $(echo "scale=3; $seconds * 1000 / $pages" | bc) ms per page, peak memory $rss KiB"
echo "  pdftotext | grep:     $(elapsed "$start" "$end") s"

bench="$build/bench/FindPasswordInDocument_bench"
if [ -x "$bench" ]; then
    echo "search of every page, 1 and 4 rules (FindPasswordInDocument_bench):"
    TESSARIL_BENCH_PDFS="$work/single" "$bench" --benchmark_min_time=1 2>/dev/null | grep BM_
fi

bench="$build/bench/EngineContexts_bench"
if [ -x "$bench" ]; then
    echo "text of every page by 1 and 2 workers, independent engines or clones of one (EngineContexts_bench):"
    TESSARIL_BENCH_PDFS="$work/single" "$bench" --benchmark_min_time=1 2>/dev/null | grep BM_
fi
