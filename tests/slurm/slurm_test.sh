#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Runs the Slurm job-array script of docs/scale-out.md, as the guide prints it, on a one-node
# Slurm cluster that this test starts itself, and checks what the four array tasks left:
# every input secured exactly once across the shares, every copy opening with the passwords
# its share logged for it.
#
#   slurm_test.sh --build BUILD_DIR --source SOURCE_DIR
#
# The cluster is private to the test: its own munge key and munged socket, a slurm.conf in a
# temporary folder with its own ports, state and spool folders and logs, and every Slurm
# command pointed at it through SLURM_CONF. Nothing of the machine's own Slurm or munge is
# read or changed. The daemons are stopped by their process ids when the test ends, however it
# ends. slurmd starts job steps as their user, so the test needs root; without root or without
# the packages (scripts/setup installs them) it is skipped (exit 77), except in CI, where that
# is a broken set-up and fails.
set -euo pipefail

SKIP=77
shares=4
documents=100
# Bounds on the waits, well inside the test's CTest time-out, so that the clean-up below
# always runs and never leaves a daemon behind.
start_seconds=30
batch_seconds=120

usage() {
    echo "usage: slurm_test.sh --build BUILD_DIR --source SOURCE_DIR" >&2
    exit 2
}
build=""
source=""
while [ $# -gt 1 ]; do
    case "$1" in
        --build) build=$2 ;;
        --source) source=$2 ;;
        *) usage ;;
    esac
    shift 2
done
if [ $# -ne 0 ] || [ -z "$build" ] || [ -z "$source" ]; then
    usage
fi
build=$(cd "$build" && pwd)
source=$(cd "$source" && pwd)
tessaril="$build/apps/tessaril"
fixture="$build/tests/tessaril-fixture"

# Says how far the test has come, with the seconds since it started.
step() {
    echo "[${SECONDS}s] $*"
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# shellcheck source=../../scripts/lib/ci.sh
. "$source/scripts/lib/ci.sh"

skip() {
    if tessaril_in_ci; then
        fail "$* (CI installs everything and runs as root)"
    fi
    echo "SKIP: $*" >&2
    exit $SKIP
}

for tool in munged mungekey slurmctld slurmd sbatch sinfo squeue scancel qpdf mutool python3; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup installs it)"
done
[ "$(id -u)" -eq 0 ] || skip "slurmd must run as root to start jobs"
for program in "$tessaril" "$fixture"; do
    [ -x "$program" ] || fail "$program is not built"
done

# Nothing of a Slurm job that runs this test (or of the caller's own cluster) may leak into
# the private cluster's commands.
while read -r name; do
    unset "$name"
done < <(compgen -e | grep '^SLURM_' || true)

# munged wants every folder above its socket searchable by all and writable only by its owner.
work=$(mktemp -d /tmp/tessaril-slurm.XXXXXX)
chmod 755 "$work"
mkdir -m 700 "$work/munge" "$work/state" "$work/spool"
chmod 755 "$work/munge"
export SLURM_CONF="$work/slurm.conf"

munged_pid=""
slurmctld_pid=""
slurmd_pid=""
sbatch_pid=""

show_logs() {
    local f
    for f in "$work"/*.log "$work"/shared/tessaril-*.out "$work"/shared/logs/run-*.log; do
        [ -f "$f" ] || continue
        echo "--- ${f#"$work"/} (last 40 lines)" >&2
        tail -n 40 "$f" >&2
    done
}

stop_daemon() {
    local pid=$1 i
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    for ((i = 0; i < 100; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

cleanup() {
    local status=$?
    trap - EXIT
    if [ $status -ne 0 ] && [ $status -ne $SKIP ]; then
        show_logs
    fi
    # A run cut short (a signal, the time limit) still has jobs: cancel them through the
    # private controller, where every job is this test's, before the daemons go.
    stop_daemon "$sbatch_pid"
    if [ -n "$slurmctld_pid" ] && [ -n "$(squeue -h 2>/dev/null)" ]; then
        scancel --user="$(id -un)" 2>/dev/null || true
        for ((i = 0; i < 50; i++)); do
            [ -z "$(squeue -h 2>/dev/null)" ] && break
            sleep 0.2
        done
    fi
    stop_daemon "$slurmd_pid"
    stop_daemon "$slurmctld_pid"
    stop_daemon "$munged_pid"
    rm -rf "$work"
    exit $status
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Waits until the command succeeds, at most SECONDS; fails with WHAT otherwise.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || fail "$what within $seconds s"
        sleep 0.2
    done
}

# --- The cluster ---------------------------------------------------------------------------

mungekey --create --keyfile="$work/munge/munge.key"
munged --foreground --socket="$work/munge/munge.socket" --key-file="$work/munge/munge.key" \
    --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" \
    >"$work/munged.log" 2>&1 &
munged_pid=$!
wait_for $start_seconds "munged did not open its socket" test -S "$work/munge/munge.socket"

# Two free ports on the loopback address for the controller and the node daemon.
read -r ctld_port slurmd_port < <(python3 -c '
import socket
a, b = socket.socket(), socket.socket()
a.bind(("127.0.0.1", 0)); b.bind(("127.0.0.1", 0))
print(a.getsockname()[1], b.getsockname()[1])')

host=$(hostname -s)
# The guide's script asks for two CPUs a task. The node claims enough for all the tasks at once
# (config_overrides: whatever the machine has), so that the shares run side by side as on a
# real cluster, over one shared folder.
cpus=$((2 * shares))
cat >"$SLURM_CONF" <<EOF
ClusterName=tessaril-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/munge.socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SwitchType=switch/none
MailProg=/bin/true
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
ReturnToService=2
# sbatch --wait asks whether the job is done at most every MinJobAge/2 seconds (rounded down),
# so that it sees the end before the record is gone: 5 s keeps it at every 2 s instead of
# backing off to 32 s.
MinJobAge=5
NodeName=tessaril NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=tessaril Nodes=tessaril Default=YES MaxTime=INFINITE State=UP
EOF

slurmctld -D -c -f "$SLURM_CONF" >"$work/slurmctld.out" 2>&1 &
slurmctld_pid=$!
slurmd -D -N tessaril -f "$SLURM_CONF" >"$work/slurmd.out" 2>&1 &
slurmd_pid=$!

node_idle() {
    [ "$(sinfo -h -N -n tessaril -o %t)" = "idle" ]
}
wait_for $start_seconds "the node did not become idle" node_idle
step "one-node cluster up: controller on port $ctld_port, node daemon on port $slurmd_port"

# --- The folder to secure and the settings -------------------------------------------------

shared="$work/shared"
mkdir -p "$shared/payslips/2024" "$shared/payslips/2025"
# One layout with a page per document, split into one-page PDFs: two processes instead of a
# hundred. Each page names its document, so a copy can be matched to its input by its text.
python3 -c "
import json, sys
n = int(sys.argv[1])
print(json.dumps({'pages': [{'texts': [{'x': 72, 'y': 720, 'text': 'Payslip %03d' % i}]}
                            for i in range(1, n + 1)]}))" $documents |
    "$fixture" "$work/payslips.pdf" -
qpdf --split-pages "$work/payslips.pdf" "$work/payslip-%d.pdf"
# Two sub-folders, because the guide's script secures the folder with --recursive.
first_half=()
for ((i = 1; i <= documents / 2; i++)); do
    printf -v name 'payslip-%03d.pdf' $i
    first_half+=("$work/$name")
done
mv "${first_half[@]}" "$shared/payslips/2024/"
mv "$work"/payslip-*.pdf "$shared/payslips/2025/"
(cd "$shared/payslips" && find . -type f -name '*.pdf' -print0 | sort -z | xargs -0 sha256sum) \
    >"$work/inputs.sha256"

# Generated open and permissions passwords, copying and changing not allowed (so that the two
# passwords differ in what they grant). 128-bit AES: the 256-bit key derivation costs MuPDF
# milliseconds a try, and this test is about sharing out the work, not about the ciphers.
"$tessaril" settings new "$shared/job.tessaril" >/dev/null
"$tessaril" settings set "$shared/job.tessaril" Method=0 Policy.HasOpenPassword=true \
    Policy.HasPermissionPassword=true Policy.Security.EncryptionMethod=2 \
    Policy.Security.CanCopy=false Policy.Security.CanEdit=false >/dev/null

step "$documents documents to secure in $shared/payslips"

# --- The guide's script ----------------------------------------------------------------------

# The first bash block of the section "Slurm job array", with only the shared folder and the
# number of shares replaced. Each replacement must match, so that a changed guide fails here
# instead of running something else.
guide="$source/docs/scale-out.md"
awk '/^## /{ in_section = ($0 == "## Slurm job array") }
     in_section && /^```bash$/ && !done { in_block = 1; next }
     in_block && /^```$/ { in_block = 0; done = 1; next }
     in_block { print }' "$guide" >"$work/guide-job.sh"
[ -s "$work/guide-job.sh" ] || fail "no bash block in the section \"Slurm job array\" of $guide"
for pattern in '^#SBATCH --array=1-[0-9]*$' '^shards=[0-9]*$' '/shared/'; do
    grep -q -- "$pattern" "$work/guide-job.sh" || fail "the guide's script has no line matching $pattern"
done
sed -e "s|^#SBATCH --array=1-[0-9]*\$|#SBATCH --array=1-$shares|" \
    -e "s|^shards=[0-9]*\$|shards=$shares|" \
    -e "s|/shared/|$shared/|g" "$work/guide-job.sh" >"$shared/tessaril-job.sh"

# --- The run ---------------------------------------------------------------------------------

export PATH="$build/apps:$PATH"
# In the background, so that a signal to the test is handled at once, not when sbatch returns.
(cd "$shared" && exec timeout $batch_seconds sbatch --array=1-$shares --wait tessaril-job.sh) \
    >"$work/sbatch.out" 2>&1 &
sbatch_pid=$!
status=0
wait $sbatch_pid || status=$?
sbatch_pid=""
cat "$work/sbatch.out"
step "sbatch --wait ended with exit status $status"
[ $status -ne 124 ] || fail "the job array did not finish within $batch_seconds s"
[ $status -eq 0 ] || fail "sbatch --wait exited $status"

# --- The checks ------------------------------------------------------------------------------

# Slurm ran one task per share (sbatch --wait exits with the highest exit status of the tasks,
# checked above).
check_array_tasks() {
    local k
    for ((k = 1; k <= shares; k++)); do
        grep -q "^Shard $k/$shares: " "$shared/tessaril-$k.out" ||
            fail "task $k's output does not say it secured share $k/$shares"
    done
}

# The records of a CSV password log as tab-separated lines: secured copy, open password,
# permissions password.
log_records() {
    local line re='^[^,]*,(.*),"([^"]*)","([^"]*)"$'
    while IFS= read -r line || [ -n "$line" ]; do
        line=${line%$'\r'}
        [[ $line =~ $re ]] || fail "$1: unreadable record: $line"
        printf '%s\t%s\t%s\n' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}"
    done <"$1"
}

# Every input was secured exactly once across the shares: each share's folder holds exactly
# the copies its log names, and the copies of all shares are the inputs, each once.
check_each_input_secured_once() {
    local k copies_of_share logged_in_share
    : >"$work/all-copies"
    for ((k = 1; k <= shares; k++)); do
        local folder="$shared/secured/share-$k" log="$shared/logs/passwords-$k.csv"
        [ -f "$log" ] || fail "share $k wrote no password log $log"
        logged_in_share=$(log_records "$log" | cut -f1 | sort)
        # A share without files may have made no folder.
        copies_of_share=$(find "$folder" -type f -name '*.pdf' 2>/dev/null | sort || true)
        [ "$logged_in_share" = "$copies_of_share" ] ||
            fail "share $k: the copies in $folder are not those its log names:"$'\n'"$(
                diff <(echo "$logged_in_share") <(echo "$copies_of_share"))"
        [ -z "$copies_of_share" ] || echo "$copies_of_share" >>"$work/all-copies"
    done
    local secured inputs
    secured=$(sed 's|.*/||' "$work/all-copies" | sort)
    inputs=$(find "$shared/payslips" -type f -name '*.pdf' | sed 's|.*/||' | sort)
    [ "$(wc -l <<<"$inputs")" -eq $documents ] || fail "expected $documents inputs"
    [ "$secured" = "$inputs" ] ||
        fail "the shares' copies are not the inputs, each once:"$'\n'"$(
            diff <(echo "$inputs") <(echo "$secured"))"
    (cd "$shared/payslips" && sha256sum --quiet -c "$work/inputs.sha256") ||
        fail "an input was changed"
}

# Every copy named in the password logs given opens with its logged passwords and with no
# other. MuPDF reads them all in one process: each copy needs a password, refuses an empty and a
# wrong one, and with either logged password shows the page of its own input. qpdf checks that
# the permissions password is the owner password, which MuPDF's scripts cannot tell from the
# user password. The passwords reach the readers through a file that only the test can read
# and through standard input, never on a command line.
verify_logged_passwords() {
    local records="$work/records.tsv" copy perms
    (umask 077 && for log in "$@"; do log_records "$log"; done >"$records")
    [ -s "$records" ] || fail "no records in $*"
    cat >"$work/verify.js" <<'EOF'
var lines = read(scriptArgs[0]).split("\n");
var failures = 0, checked = 0;
function fail(copy, what) { print("FAIL: " + copy + ": " + what); ++failures; }
function showsText(doc, text) { return doc.loadPage(0).toStructuredText().search(text).length > 0; }
for (var i = 0; i < lines.length; ++i) {
    if (lines[i] === "") continue;
    var f = lines[i].split("\t"), copy = f[0], open = f[1], perms = f[2];
    var expected = "Payslip " + copy.replace(/^.*payslip-(\d+)\.pdf$/, "$1");
    // Opening tries the empty password: a copy that still needs one refused it.
    var doc = new Document(copy);
    if (!doc.needsPassword()) { fail(copy, "opens without a password"); continue; }
    if (doc.authenticatePassword(open + "x")) fail(copy, "opens with a wrong password");
    var pws = [["open", open], ["permissions", perms]];
    for (var j = 0; j < pws.length; ++j) {
        if (j > 0) doc = new Document(copy);
        if (!doc.authenticatePassword(pws[j][1])) { fail(copy, "does not open with its logged " + pws[j][0] + " password"); continue; }
        if (!showsText(doc, expected)) fail(copy, "with its " + pws[j][0] + " password shows no \"" + expected + "\"");
    }
    ++checked;
}
print("MuPDF: " + checked + " copies read");
if (failures > 0) throw new Error(failures + " failures");
EOF
    mutool run "$work/verify.js" "$records" || fail "MuPDF found copies that do not open as logged"
    local shown
    while IFS=$'\t' read -r copy _ perms; do
        shown=$(printf '%s\n' "$perms" | qpdf --password-file=- --show-encryption "$copy" 2>&1 || true)
        [[ $shown == *$'\nSupplied password is owner password\n'* ]] ||
            fail "$copy: qpdf does not take the logged permissions password as its owner password"
    done <"$records"
    rm -f "$records"
}

check_each_input_secured_once
check_array_tasks
step "each input secured once"
verify_logged_passwords "$shared"/logs/passwords-*.csv
step "every copy opens with its logged passwords"
# The shards' logs read together by tessaril verify, as the guide tells users to check a batch.
verified=$("$tessaril" verify --log "$shared"/logs/passwords-*.csv --folder "$shared/secured" 2>&1) ||
    fail "tessaril verify over the shards' logs: $verified"
[[ $verified == *"verified: $documents;"*"not verified: 0; PDF files without a record: 0"* ]] ||
    fail "tessaril verify over the shards' logs: $verified"
step "tessaril verify over the shards' logs"
echo "Slurm: $shares array tasks secured $documents documents, each once; every copy opens with its logged passwords"
