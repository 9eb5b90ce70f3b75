#!/bin/sh
# SPDX-License-Identifier: AGPL-3.0-or-later
# Compares the word finder with pdftotext on the same files: COUNT one-page PDFs (default 500)
# and one PDF of PAGES pages (default 1000), made with tessaril-fixture.
# Usage: bench/wordfinder-vs-pdftotext.sh BUILD_DIR [COUNT] [PAGES]
set -eu
build=${1:?build directory}
count=${2:-500}
pages=${3:-1000}
fixture="$build/tests/tessaril-fixture"
bench="$build/bench/HostWordFinder_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/single" "$work/long"
"$fixture" "$work/single/f0.pdf" --text "Invoice number 2024-117 for Zoe Example, account 55-1234-99, due in thirty days"
i=1
while [ "$i" -lt "$count" ]; do
    cp "$work/single/f0.pdf" "$work/single/f$i.pdf"
    i=$((i + 1))
done
"$fixture" "$work/long/long.pdf" --text "Invoice number 2024-117 for Zoe Example, account 55-1234-99" --pages "$pages"

now() { date +%s.%N; }
for set in single long; do
    start=$(now)
    for f in "$work/$set"/*.pdf; do
        pdftotext "$f" - >/dev/null
    done
    end=$(now)
    echo "pdftotext $set: $(echo "$end - $start" | bc) s"
    TESSARIL_BENCH_PDFS="$work/$set" "$bench" --benchmark_min_time=1 2>/dev/null | grep BM_
done
