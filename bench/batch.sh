#!/bin/sh
# Times `tessaril run` against a loop of `qpdf --encrypt` processes doing the same job on the same
# files (AES-256, a password of its own per file), for COUNT one-page documents and COUNT/10
# documents of 20 pages, and measures tessaril's peak memory at SMALL and LARGE documents.
# Targets: tessaril at least 3x the documents per second of the qpdf loop on 500 one-page
# documents; peak RSS at LARGE (2,000) documents within 10% of that at SMALL (200).
#
# Usage: bench/batch.sh BUILD_DIR [COUNT] [SMALL] [LARGE]
set -eu
build=${1:?build directory}
count=${2:-500}
small=${3:-200}
large=${4:-2000}
tessaril="$build/apps/tessaril"
fixture="$build/tests/tessaril-fixture"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/.config"
unset TESSARIL_CONFIG_FILE TESSARIL_INPUT_FILE TESSARIL_INPUT_FOLDER TESSARIL_LOG_FILE

now() { date +%s.%N; }

# make_set FOLDER N PAGES: N copies of one generated document, each under its own name.
make_set() {
    mkdir -p "$1"
    "$fixture" "$1/doc0.pdf" --text "Statement for account 55-1234-99\nPage text of a generated document" --pages "$3"
    i=1
    while [ "$i" -lt "$2" ]; do
        cp "$1/doc0.pdf" "$1/doc$i.pdf"
        i=$((i + 1))
    done
}

# settings FILE OUT: generated open passwords, AES-256, output and CSV log under OUT.
settings() {
    "$tessaril" settings new --force "$1"
    "$tessaril" settings set "$1" Method=0 Policy.HasOpenPassword=true \
        Policy.HasPermissionPassword=false Policy.Security.EncryptionMethod=3 \
        OutputFolder="$2/" PasswordFile="$2/Passwords.csv"
}

# compare NAME FOLDER N
compare() {
    rm -rf "$work/out"
    settings "$work/job.tessaril" "$work/out"
    start=$(now)
    "$tessaril" run --settings "$work/job.tessaril" --input-folder "$2" >/dev/null
    end=$(now)
    t_tessaril=$(echo "$end - $start" | bc)
    [ "$(ls "$work/out" | wc -l)" -eq $(($3 + 1)) ] || { echo "tessaril did not secure every file" >&2; exit 1; }

    rm -rf "$work/qpdf-out"
    mkdir "$work/qpdf-out"
    start=$(now)
    i=0
    for f in "$2"/*.pdf; do
        pw="Pw$i-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
        qpdf --encrypt "$pw" "$pw" 256 -- "$f" "$work/qpdf-out/${f##*/}"
        printf '%s,%s\r\n' "$work/qpdf-out/${f##*/}" "$pw" >>"$work/qpdf-out/Passwords.csv"
        i=$((i + 1))
    done
    end=$(now)
    t_qpdf=$(echo "$end - $start" | bc)

    printf '%-28s tessaril run %8.1f docs/s   qpdf loop %8.1f docs/s   ratio %5.1fx\n' \
        "$1" "$(echo "$3 / $t_tessaril" | bc -l)" "$(echo "$3 / $t_qpdf" | bc -l)" \
        "$(echo "$t_qpdf / $t_tessaril" | bc -l)"
}

# peak_rss N: peak resident memory (kB) of `tessaril run` on N one-page documents.
peak_rss() {
    make_set "$work/mem$1" "$1" 1
    rm -rf "$work/out"
    settings "$work/job.tessaril" "$work/out"
    /usr/bin/time -v "$tessaril" run --settings "$work/job.tessaril" --input-folder "$work/mem$1" \
        2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
    rm -rf "$work/mem$1"
}

make_set "$work/one" "$count" 1
compare "$count one-page documents" "$work/one" "$count"
rm -rf "$work/one"
pages_count=$((count / 10))
make_set "$work/twenty" "$pages_count" 20
compare "$pages_count 20-page documents" "$work/twenty" "$pages_count"
rm -rf "$work/twenty"

rss_small=$(peak_rss "$small")
rss_large=$(peak_rss "$large")
printf 'peak RSS: %s kB at %s documents, %s kB at %s documents (%+.1f%%)\n' \
    "$rss_small" "$small" "$rss_large" "$large" \
    "$(echo "($rss_large - $rss_small) * 100 / $rss_small" | bc -l)"
