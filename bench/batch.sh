#!/bin/sh
# SPDX-License-Identifier: AGPL-3.0-or-later
# Times `tessaril run` with one job and with its default number of jobs (N: one more than the
# cores, as `--jobs 0` asks) against a bare one-thread loop over libqpdf
# (bench/bare_qpdf_loop.cpp) doing the same job on the same files:
# AES-256, an open and a permissions password of its own per file, printing forbidden, the
# secured copies and a password list in an output folder. Sets:
#   - ONE one-page documents (default 500), TWENTY documents of 20 pages (default 100) and
#     IMAGES image-heavy documents (default 20: 3 pages, each with a 1000x1000 RGB image, 9 MB);
#   - a text-search batch of SEARCH one-page documents (default 500), every third with a match
#     for the settings' expression (the others fail, as they must): 1 job against N jobs;
#   - tessaril's peak memory on SMALL and LARGE (default 200 and 2,000) one-page documents,
#     which should be flat in the number of documents.
# Prints documents per second, peak memory (maximum resident set, /usr/bin/time) and the ratios.
# The bare loop also runs with --sync (every output and the password list synced after each
# record, no temporary file): the part of the difference that durability costs on this disk.
# The text-search set is compared with bench/bare_search_loop.cpp, a bare one-thread loop that
# reads page 1's text with MuPDF, matches it with PCRE2 and secures the matches with libqpdf.
# First, the split of one document's AES-256 cost (bench/R6Values_bench.cpp): the revision-6
# values as qpdf computes them and as tessaril does, alone and within the whole securing of a
# one-page document (CPU time per document, median of the rounds; load does not change it much).
# Targets on two cores: one-page set >= 2.5x the bare loop with N jobs and >= 1.3x with one job;
# twenty-page set >= 2.4x with N jobs; text search with N jobs >= 3x the bare search loop.
# Until `tessaril run` takes --jobs the N-job column says "n/a".
#
# Every comparison runs BENCH_ROUNDS times (default 5), its columns interleaved, and prints the
# median rate of each column.
#
# Usage: bench/batch.sh BUILD_DIR [ONE] [TWENTY] [IMAGES] [SEARCH] [SMALL] [LARGE]
set -eu
build=${1:?build directory}
one=${2:-500}
twenty=${3:-100}
images=${4:-20}
search=${5:-500}
small=${6:-200}
large=${7:-2000}
rounds=${BENCH_ROUNDS:-5}
tessaril="$build/apps/tessaril"
fixture="$build/tests/tessaril-fixture"
bare="$build/bench/bare_qpdf_loop"
bare_search="$build/bench/bare_search_loop"
r6_bench="$build/bench/R6Values_bench"
search_pattern='\b\d{2}-\d{4}-\d{2}\b'
for tool in "$tessaril" "$fixture" "$bare" "$bare_search"; do
    [ -x "$tool" ] || { echo "missing $tool: build it first" >&2; exit 1; }
done
command -v mutool >/dev/null || { echo "missing mutool (mupdf-tools)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (package time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/.config" LC_ALL=C.UTF-8
unset TESSARIL_CONFIG_FILE TESSARIL_INPUT_FILE TESSARIL_INPUT_FOLDER TESSARIL_LOG_FILE TESSARIL_JOBS

cores=$(nproc)
jobs=0 # the program's default (one more than the cores)
if "$tessaril" run --help 2>/dev/null | grep -q -- '--jobs'; then
    has_jobs=1
else
    has_jobs=0
fi

# make_copies FOLDER N: N-1 more copies of FOLDER/doc0.pdf, each under its own name.
make_copies() {
    i=1
    while [ "$i" -lt "$2" ]; do
        cp "$1/doc0.pdf" "$1/doc$i.pdf"
        i=$((i + 1))
    done
}

# make_text_set FOLDER N PAGES
make_text_set() {
    mkdir -p "$1"
    "$fixture" "$1/doc0.pdf" --text "Statement for account 55-1234-99\nPage text of a generated document" --pages "$3"
    make_copies "$1" "$2"
}

# make_image_set FOLDER N: three pages, each drawing a 1000x1000 RGB image of its own (noise,
# which no filter shrinks: 2.9 MB of image data per page).
make_image_set() {
    mkdir -p "$1"
    for p in 1 2 3; do
        python3 -c 'import os, sys; sys.stdout.buffer.write(b"P6\n1000 1000\n255\n" + os.urandom(3000000))' \
            >"$work/noise$p.ppm"
        printf '%%%%MediaBox 0 0 612 792\n%%%%Image Im0 %s\nq 500 0 0 500 56 200 cm /Im0 Do Q\n' \
            "$work/noise$p.ppm" >"$work/page$p.txt"
    done
    mutool create -o "$1/doc0.pdf" "$work/page1.txt" "$work/page2.txt" "$work/page3.txt"
    rm -f "$work"/noise* "$work"/page*.txt
    make_copies "$1" "$2"
}

# make_search_set FOLDER N: one-page documents of their own; every third holds an account
# number that the search expression finds.
make_search_set() {
    mkdir -p "$1"
    i=0
    while [ "$i" -lt "$2" ]; do
        if [ $((i % 3)) -eq 0 ]; then
            line=$(printf 'Account number: 55-%04d-99' "$i")
        else
            line="Account number: on request"
        fi
        "$fixture" "$1/doc$i.pdf" --text "Statement $i\n$line\nPage text of a generated document"
        i=$((i + 1))
    done
}

# settings FILE OUT [secure|search]
settings() {
    "$tessaril" settings new --force "$1" >/dev/null
    if [ "$3" = search ]; then
        "$tessaril" settings set "$1" Method=2 Policy.HasOpenPassword=true \
            Policy.HasPermissionPassword=false Policy.Security.EncryptionMethod=3 \
            "Policy.Security.SearchRegex=$search_pattern" \
            Policy.Security.CanPrint=false OutputFolder="$2/" PasswordFile="$2/Passwords.csv"
    else
        "$tessaril" settings set "$1" Method=0 Policy.HasOpenPassword=true \
            Policy.HasPermissionPassword=true Policy.Security.EncryptionMethod=3 \
            Policy.Security.CanPrint=false OutputFolder="$2/" PasswordFile="$2/Passwords.csv"
    fi
}

# measure COMMAND...: runs it on a quiet disk; sets $secs (wall) and $rss (peak kB).
measure() {
    sync
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || true
    secs=$(tail -1 "$work/time" | cut -d' ' -f1)
    rss=$(tail -1 "$work/time" | cut -d' ' -f2)
}

# check_outputs FOLDER N WHO: exactly N secured files were written.
check_outputs() {
    got=$(find "$1" -maxdepth 1 -name '*.pdf' | wc -l)
    if [ "$got" -ne "$2" ]; then
        echo "$3 secured $got files, not $2:" >&2
        head -5 "$work/stderr" >&2
        exit 1
    fi
}

# Every run writes into a new folder ($out). On this machine's file system (ext4 without a
# journal) a new file skips the inodes freed in the last 30 seconds, one by one, so a run right
# after deleting a thousand files pays for the deletion; the runs' folders of small files are
# therefore removed between the sets (clear_outputs), large files at once (drop_output).
outputs=0
new_output() {
    outputs=$((outputs + 1))
    out="$work/outputs/$outputs"
    mkdir -p "$work/outputs"
}

drop_output() {
    if [ -n "$(find "$out" -maxdepth 1 -name '*.pdf' -size +1M -print -quit)" ]; then
        rm -rf "$out"
    fi
}

clear_outputs() {
    rm -rf "$work/outputs"
}

# run_tessaril KIND FOLDER DOCS EXPECTED JOBS: sets $rate (docs/s) and $mem (MB), or "n/a".
run_tessaril() {
    if [ "$5" != 1 ] && [ "$has_jobs" = 0 ]; then
        rate=n/a mem=n/a
        return
    fi
    new_output
    settings "$work/job.tessaril" "$out" "$1"
    if [ "$has_jobs" = 1 ]; then
        measure "$tessaril" run --jobs "$5" --settings "$work/job.tessaril" --input-folder "$2"
    else
        measure "$tessaril" run --settings "$work/job.tessaril" --input-folder "$2"
    fi
    check_outputs "$out" "$4" "tessaril run ($5 jobs)"
    drop_output
    rate=$(echo "scale=1; $3 / $secs" | bc)
    mem=$(echo "scale=1; $rss / 1024" | bc)
}

ratio() {
    case "$1$2" in
    *n/a*) echo n/a ;;
    *) printf '%.2fx' "$(echo "$1 / $2" | bc -l)" ;;
    esac
}

header() {
    echo "$(uptime | sed 's/.*load/load/'), $cores cores, median of $rounds interleaved rounds"
    printf '%-26s %20s %20s %20s %20s %7s %7s\n' "set" "tessaril 1 job" "tessaril N jobs" \
        "bare qpdf loop" "bare loop + syncs" "N/bare" "1/bare"
}

cell() {
    if [ "$1" = n/a ]; then
        printf ' %20s' n/a
    else
        printf ' %20s' "$1/s $2MB"
    fi
}

# median RATES...: the middle one of the rates given (the lower middle for an even count).
median() {
    if [ $# -eq 0 ]; then
        echo n/a
        return
    fi
    printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"
}

# maximum VALUES...
maximum() {
    if [ $# -eq 0 ]; then
        echo n/a
        return
    fi
    printf '%s\n' "$@" | sort -n | tail -1
}

# bare_run FOLDER N [--sync]: sets $rate and $mem for one run of the bare loop.
bare_run() {
    new_output
    if [ $# -ge 3 ]; then
        measure "$bare" "$1" "$out" "$3"
    else
        measure "$bare" "$1" "$out"
    fi
    check_outputs "$out" "$2" "bare_qpdf_loop $*"
    drop_output
    rate=$(echo "scale=1; $2 / $secs" | bc)
    mem=$(echo "scale=1; $rss / 1024" | bc)
}

# bare_search_run FOLDER DOCS EXPECTED: the same for the bare search loop.
bare_search_run() {
    new_output
    measure "$bare_search" "$1" "$out" "$search_pattern"
    check_outputs "$out" "$3" "bare_search_loop"
    drop_output
    rate=$(echo "scale=1; $2 / $secs" | bc)
    mem=$(echo "scale=1; $rss / 1024" | bc)
}

# rounds KIND FOLDER DOCS EXPECTED [bare]: ROUNDS interleaved rounds of tessaril with 1 and N
# jobs and, with "bare", the bare loop without and with syncs. Sets rate1, rateN, rateB and rateS
# to each column's median rate and mem1, memN, memB and memS to its highest peak memory.
# This machine's speed drifts from one second to the next (it shares its host), so a single
# run of each, one after the other, can put the drift into the ratio; interleaved rounds give
# every column the same share of slow and fast moments.
rounds() {
    cat "$2"/*.pdf >/dev/null
    r1='' rN='' rB='' rS='' m1='' mN='' mB='' mS=''
    round=0
    while [ "$round" -lt "$rounds" ]; do
        run_tessaril "$1" "$2" "$3" "$4" 1
        r1="$r1 $rate" m1="$m1 $mem"
        run_tessaril "$1" "$2" "$3" "$4" "$jobs"
        rN="$rN $rate" mN="$mN $mem"
        if [ "${5:-}" = bare ]; then
            bare_run "$2" "$3"
            rB="$rB $rate" mB="$mB $mem"
            bare_run "$2" "$3" --sync
            rS="$rS $rate" mS="$mS $mem"
        elif [ "${5:-}" = bare-search ]; then
            bare_search_run "$2" "$3" "$4"
            rB="$rB $rate" mB="$mB $mem"
        fi
        round=$((round + 1))
    done
    clear_outputs
    # shellcheck disable=SC2086 # the lists are meant to split
    {
        rate1=$(median $r1) mem1=$(maximum $m1)
        rateN=$(median $rN) memN=$(maximum $mN)
        rateB=$(median $rB) memB=$(maximum $mB)
        rateS=$(median $rS) memS=$(maximum $mS)
    }
}

# compare NAME FOLDER N: tessaril with 1 and N jobs and the bare loop on the same files.
compare() {
    rounds secure "$2" "$3" "$3" bare
    printf '%-26s' "$1"
    cell "$rate1" "$mem1"
    cell "$rateN" "$memN"
    cell "$rateB" "$memB"
    cell "$rateS" "$memS"
    printf ' %7s %7s\n' "$(ratio "$rateN" "$rateB")" "$(ratio "$rate1" "$rateB")"
}

echo "making the documents..." >&2
make_text_set "$work/one" "$one" 1
make_text_set "$work/twenty" "$twenty" 20
make_image_set "$work/images" "$images"
make_search_set "$work/search" "$search"

# r6_split: one document's AES-256 cost, qpdf's revision-6 values against tessaril's.
r6_split() {
    if [ ! -x "$r6_bench" ]; then
        echo "AES-256 split: $r6_bench not built (Google Benchmark missing)"
        return
    fi
    mkdir -p "$work/r6"
    cp "$work/one/doc0.pdf" "$work/r6/"
    TESSARIL_BENCH_PDFS="$work/r6" "$r6_bench" --benchmark_filter='R6Values|SecureDocument' \
        --benchmark_repetitions="$((rounds < 3 ? 3 : rounds))" \
        --benchmark_report_aggregates_only=true \
        --benchmark_format=csv 2>/dev/null >"$work/r6.csv" || true
    # name,iterations,real_time,cpu_time,...: the CPU time of each median, in microseconds.
    cpu() { awk -F, -v n="\"$1_median\"" '$1 == n { printf "%.0f", $4 }' "$work/r6.csv"; }
    qv=$(cpu BM_R6Values_Qpdf) hv=$(cpu BM_R6Values_Host)
    qd=$(cpu BM_SecureDocument/engine:1) hd=$(cpu BM_SecureDocument/engine:0)
    echo "AES-256 per one-page document, CPU time (median of $((rounds < 3 ? 3 : rounds))):"
    printf '  revision-6 values:  qpdf %6s us   tessaril %6s us   (%s)\n' "$qv" "$hv" \
        "$(ratio "$qv" "$hv")"
    printf '  securing it whole:  qpdf %6s us   tessaril %6s us   (%s)\n' "$qd" "$hd" \
        "$(ratio "$qd" "$hd")"
}
echo "$(uptime | sed 's/.*load/load/')"
r6_split

header
compare "$one one-page" "$work/one" "$one"
rm -rf "$work/one"
compare "$twenty twenty-page" "$work/twenty" "$twenty"
rm -rf "$work/twenty"
compare "$images image-heavy (9 MB)" "$work/images" "$images"
rm -rf "$work/images"

matches=$(((search + 2) / 3))
rounds search "$work/search" "$search" "$matches" bare-search
rm -rf "$work/search"
printf '%-26s' "$search text search"
cell "$rate1" "$mem1"
cell "$rateN" "$memN"
cell "$rateB" "$memB"
printf ' %20s %7s %7s   (bare: the search loop; N/1 %s)\n' "" "$(ratio "$rateN" "$rateB")" \
    "$(ratio "$rate1" "$rateB")" "$(ratio "$rateN" "$rate1")"

# Peak memory at SMALL and LARGE one-page documents, for 1 and N jobs.
make_text_set "$work/small" "$small" 1
make_text_set "$work/large" "$large" 1
for n in 1 "$jobs"; do
    label=$n
    if [ "$n" = 0 ]; then
        label="N (default)"
    fi
    run_tessaril secure "$work/small" "$small" "$small" "$n"
    mem_small=$mem
    run_tessaril secure "$work/large" "$large" "$large" "$n"
    mem_large=$mem
    if [ "$mem_small" = n/a ]; then
        printf 'peak memory, %s jobs: n/a\n' "$label"
    else
        printf 'peak memory, %s jobs: %s MB at %s documents, %s MB at %s documents (%+.1f%%)\n' \
            "$label" "$mem_small" "$small" "$mem_large" "$large" \
            "$(echo "($mem_large - $mem_small) * 100 / $mem_small" | bc -l)"
    fi
done
