#!/bin/sh
# SPDX-License-Identifier: AGPL-3.0-or-later
# Times `tessaril verify` on a secured batch of DOCS one-page documents (default 2,000): AES-256,
# an open and a permissions password of their own per file, printing forbidden. Each round
# secures the set afresh with `tessaril run` (its default jobs) and verifies the batch with one
# job and with one job per core; prints documents per second, the median of BENCH_ROUNDS rounds
# (default 3), and the time of verifying against the time of securing the same set (target: at
# most 2.5 times). Then damages the batch (one copy's bytes changed, one deleted, one stray PDF
# added) and checks that verify reports each of the three and exits with status 1.
#
# Usage: bench/verify.sh BUILD_DIR [DOCS]
set -eu
build=${1:?build directory}
docs=${2:-2000}
rounds=${BENCH_ROUNDS:-3}
tessaril="$build/apps/tessaril"
fixture="$build/tests/tessaril-fixture"
for tool in "$tessaril" "$fixture"; do
    [ -x "$tool" ] || { echo "missing $tool: build it first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (package time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/.config" LC_ALL=C.UTF-8
unset TESSARIL_CONFIG_FILE TESSARIL_INPUT_FILE TESSARIL_INPUT_FOLDER TESSARIL_LOG_FILE TESSARIL_JOBS
cores=$(nproc)

mkdir -p "$work/in"
"$fixture" "$work/in/doc0.pdf" --text "Statement for account 55-1234-99\nPage text of a generated document"
i=1
while [ "$i" -lt "$docs" ]; do
    cp "$work/in/doc0.pdf" "$work/in/doc$i.pdf"
    i=$((i + 1))
done
out="$work/out"
"$tessaril" settings new --force "$work/job.tessaril" >/dev/null
"$tessaril" settings set "$work/job.tessaril" Method=0 Policy.HasOpenPassword=true \
    Policy.HasPermissionPassword=true Policy.Security.EncryptionMethod=3 \
    Policy.Security.CanPrint=false OutputFolder="$out/" PasswordFile="$out/Passwords.csv" >/dev/null

# secure_seconds: secures the set afresh into $out; prints the seconds it took.
secure_seconds() {
    rm -rf "$out"
    sync
    /usr/bin/time -f '%e' -o "$work/time" "$tessaril" run --settings "$work/job.tessaril" \
        --input-folder "$work/in" >/dev/null
    tail -1 "$work/time"
}

# verify_rate JOBS: documents per second of one verify run, which must verify everything.
verify_rate() {
    sync
    /usr/bin/time -f '%e %M' -o "$work/time" "$tessaril" verify --log "$out/Passwords.csv" \
        --folder "$out" --settings "$work/job.tessaril" --jobs "$1" >"$work/out.txt" 2>&1 || {
        echo "verify --jobs $1 failed:" >&2
        tail -5 "$work/out.txt" >&2
        exit 1
    }
    secs=$(tail -1 "$work/time" | cut -d' ' -f1)
    tail -1 "$work/time" | cut -d' ' -f2 >"$work/rss"
    echo "$secs" >"$work/secs"
    python3 -c "print(f'{$docs / max($secs, 0.001):.1f}')"
}

# median VALUES...: the middle one (the lower middle for an even count).
median() {
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

one="" all="" secure="" verify=""
r=0
while [ "$r" -lt "$rounds" ]; do
    secure="$secure $(secure_seconds)"
    one="$one $(verify_rate 1)"
    all="$all $(verify_rate "$cores")"
    verify="$verify $(cat "$work/secs")"
    r=$((r + 1))
done
echo "$(uptime | sed 's/.*load/load/'), $cores cores, median of $rounds rounds"
# shellcheck disable=SC2086
secure_median=$(median $secure)
# shellcheck disable=SC2086
verify_median=$(median $verify)
echo "secure (run), default jobs: ${secure_median} s for $docs documents"
# shellcheck disable=SC2086
echo "verify, 1 job:       $(median $one) documents/s"
# shellcheck disable=SC2086
echo "verify, $cores jobs:      $(median $all) documents/s, ${verify_median} s (peak memory $(cat "$work/rss") kB)"
echo "verify / secure:     $(python3 -c "print(f'{$verify_median / max($secure_median, 0.001):.2f}')")x (target: at most 2.5x)"
tail -1 "$work/out.txt"

# One copy changed, one deleted, one stray PDF: each reported, status 1.
cp "$out/doc1.pdf" "$out/doc2.pdf"
rm "$out/doc3.pdf"
cp "$work/in/doc0.pdf" "$out/stray.pdf"
status=0
"$tessaril" verify --log "$out/Passwords.csv" --folder "$out" >"$work/out.txt" 2>&1 || status=$?
grep -q "^Not verified: $out/doc2.pdf " "$work/out.txt" &&
    grep -q "^Missing: $out/doc3.pdf " "$work/out.txt" &&
    grep -q "^No record: $out/stray.pdf$" "$work/out.txt" && [ "$status" -eq 1 ] || {
    echo "the damaged batch was not reported as it should be (status $status):" >&2
    cat "$work/out.txt" >&2
    exit 1
}
echo "damaged batch: status $status; $(tail -1 "$work/out.txt")"
