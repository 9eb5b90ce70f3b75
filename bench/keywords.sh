#!/bin/sh
# SPDX-License-Identifier: AGPL-3.0-or-later
# Batch time with a large keyword-to-password table against a small one: COUNT one-page
# payslips (default 500) secured by `tessaril run` with the keyword method,
#   - with a 10-keyword table (every payslip names the department "Logistics"),
#   - with a KEYWORDS-keyword table (default 100,000: each payslip's SSN and SSN-like others),
#     read from its CSV file at the start of the batch, and once stored in the settings file.
# Target: a batch with the large table takes at most 1.5 times the small one's time (the keyword
# tree is built once per batch, and a page's scan does not grow with the table). A CSV table is
# read by every batch, so its batch is the whole run. A stored table is part of the settings
# file, which is loaded once before any batch (in the desktop program at start): its batch is
# the run less the load of the settings file, timed by a run over an empty folder. The whole
# run with the stored table is printed too, for what the load costs a one-batch command line.
# Each batch runs RUNS times (default 5) and the median CPU time counts.
# Target for the load of the stored table before the first document (the run over an empty
# folder): under 0.15 s and under 40 MB peak memory.
# Usage: bench/keywords.sh BUILD_DIR [COUNT] [KEYWORDS] [RUNS]
set -eu
build=${1:?build directory}
count=${2:-500}
keywords=${3:-100000}
runs=${4:-5}
fixture="$build/tests/tessaril-fixture"
tessaril="$build/apps/tessaril"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 HOME="$work" XDG_CONFIG_HOME="$work/.config"

ssn() { printf '%03d-%02d-%04d' $(($1 % 900 + 100)) $(($1 % 90 + 10)) $(($1 % 10000)); }

echo "making $count payslips and the tables..."
mkdir "$work/in"
i=0
while [ "$i" -lt "$count" ]; do
    cat <<JSON | "$fixture" "$work/in/p$i.pdf" -
{"pages": [{"texts": [
 {"x": 72, "y": 740, "size": 16, "text": "Quillmark Payroll Services Ltd."},
 {"x": 72, "y": 720, "text": "1200 Harbour Road, Suite 400, Portland, OR 97201"},
 {"x": 72, "y": 680, "text": "Earnings statement for the period 03/01/2024 - 03/31/2024"},
 {"x": 72, "y": 660, "text": "Employee: Example Person $i    Employee ID: E-$i"},
 {"x": 72, "y": 640, "text": "SSN: $(ssn "$i")    Department: Logistics"},
 {"x": 72, "y": 600, "text": "Description            Hours      Rate        Amount"},
 {"x": 72, "y": 584, "text": "Regular pay            160.00     31.25     5,000.00"},
 {"x": 72, "y": 480, "text": "Net pay: 4,086.51    Direct deposit account ****4321"}
]}]}
JSON
    i=$((i + 1))
done

# Small: the department and nine keywords found nowhere.
{
    echo "Logistics, Dept-Pw1"
    for k in Accounting Marketing Research Legal Sales Facilities Security Audit Treasury; do
        echo "$k, $k-Pw"
    done
} >"$work/small.csv"
# Large: every payslip's SSN, then SSN-like keywords (first group below 100, so none is on a
# payslip) up to the size asked for.
{
    i=0
    while [ "$i" -lt "$count" ]; do
        echo "$(ssn "$i"), Emp-Pw$i"
        i=$((i + 1))
    done
    awk -v n=$((keywords - count)) 'BEGIN {
        for (i = 0; i < n; i++)
            printf "%03d-%02d-%04d, Filler-Pw%d\r\n", i % 100, int(i / 100) % 100, int(i / 10000), i
    }'
} >"$work/large.csv"

# A settings file for the keyword method; $1 = file, $2 = CSV to load at the start of a batch,
# or "stored:CSV" to store the table in the settings file instead.
make_settings() {
    "$tessaril" settings new --force "$1" >/dev/null
    "$tessaril" settings set "$1" Method=3 Policy.HasOpenPassword=true \
        Policy.HasPermissionPassword=false Policy.Security.EncryptionMethod=2 \
        OutputFolder="$work/out/" PasswordFile="$work/passwords.csv" AppendPasswords=false
    case $2 in
    stored:*)
        "$tessaril" settings import-keywords "$1" "${2#stored:}" >/dev/null ;;
    *)
        "$tessaril" settings set "$1" AlwaysLoadKeywordToPasswordTableFromCSV=true \
            KeywordToPasswordCSVFile="$2" ;;
    esac
}

# One batch; appends its CPU seconds (user + system) to $work/$2.cpu and its wall seconds and
# peak memory to $work/$2.rest. CPU time is what counts on a busy machine.
batch() {
    rm -rf "$work/out"
    /usr/bin/time -f '%e %U %S %M' -o "$work/t" "$tessaril" run --settings "$1" \
        --input-folder "$work/in" >"$work/run.out" 2>&1 || {
        cat "$work/run.out" >&2
        echo "the batch failed" >&2
        exit 1
    }
    awk '{ print $2 + $3 }' "$work/t" >>"$work/$2.cpu"
    awk '{ print $1, $4 }' "$work/t" >>"$work/$2.rest"
}
# The same with no documents (the run stops with "No input PDF files selected."): what starting
# up and loading the settings file cost, for $work/$2.cpu, and its wall time and peak memory for
# $work/$2.rest.
load_only() {
    mkdir -p "$work/none"
    /usr/bin/time -f '%U %S %e %M' -o "$work/t" "$tessaril" run --settings "$1" \
        --input-folder "$work/none" >"$work/run.out" 2>&1 || true
    grep -q "No input PDF files selected" "$work/run.out" || {
        cat "$work/run.out" >&2
        echo "the empty run did not stop as expected" >&2
        exit 1
    }
    # time reports the exit status on a line of its own before the times.
    tail -n 1 "$work/t" | awk '{ print $1 + $2 }' >>"$work/$2.cpu"
    tail -n 1 "$work/t" | awk '{ print $3, $4 }' >>"$work/$2.rest"
}
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
summary() {
    printf '%6.2f s CPU (median of %d), %6.2f s wall, %4d MB peak' "$(median "$work/$1.cpu")" \
        "$runs" "$(awk '{ print $1 }' "$work/$1.rest" | sort -n | head -1)" \
        "$(awk '{ print int($2 / 1024) }' "$work/$1.rest" | sort -n | tail -1)"
}

make_settings "$work/small.tessaril" "$work/small.csv"
make_settings "$work/large.tessaril" "$work/large.csv"
make_settings "$work/stored.tessaril" "stored:$work/large.csv"

# The three batches take turns, so that a slow spell of the machine falls on all of them alike;
# the medians are compared.
echo "$count one-page documents, keyword method (every document secured), $runs runs each:"
i=0
while [ "$i" -lt "$runs" ]; do
    batch "$work/small.tessaril" small
    batch "$work/large.tessaril" large
    batch "$work/stored.tessaril" stored
    load_only "$work/small.tessaril" small-load
    load_only "$work/stored.tessaril" stored-load
    i=$((i + 1))
done
echo "  10 keywords (CSV):            $(summary small)"
echo "  $keywords keywords (CSV):      $(summary large)"
echo "  $keywords keywords (stored):   $(summary stored)"
small_cpu=$(median "$work/small.cpu")
small_load=$(median "$work/small-load.cpu")
stored_load=$(median "$work/stored-load.cpu")
ratio() { echo "scale=2; $1 / $2" | bc; }
echo "Batch CPU time against the small table's (target: at most 1.5x):"
echo "  table read from its CSV file by the batch:  $(ratio "$(median "$work/large.cpu")" "$small_cpu")x"
echo "  table stored in the settings file:          $(ratio \
    "$(echo "$(median "$work/stored.cpu") - $stored_load" | bc)" \
    "$(echo "$small_cpu - $small_load" | bc)")x"
echo "Loading the settings file before the batch: $small_load s CPU with the small table," \
    "$stored_load s with the stored one ($(($(wc -c <"$work/stored.tessaril") / 1000000)) MB);" \
    "whole run with the stored table: $(ratio "$(median "$work/stored.cpu")" "$small_cpu")x"
echo "Loading the stored table alone (target: under 0.15 s and 40 MB): $(summary stored-load)"
