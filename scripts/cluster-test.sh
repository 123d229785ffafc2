#!/usr/bin/env bash
# qvreport's shard mode on a real Slurm cluster: a single-node cluster on localhost, built in a
# temporary folder, runs examples/cluster/sbatch-burst.sh as a 4-task array over 2,000 invoices;
# the four shards must hold exactly the documents, names and bytes of one unsharded run.
# Usage: scripts/cluster-test.sh [QVREPORT]   (default build/release/qvreport)
# Needs root: it installs slurm-wlm and munge when they are missing, and the daemons run as root.
set -euo pipefail

root=$(cd "$(dirname "$(realpath "$0")")/.." && pwd)
qvreport=$(realpath -m "${1:-$root/build/release/qvreport}")
sbatch_script=$root/examples/cluster/sbatch-burst.sh
documents=2000
shards=4
# Generous bounds on waits that normally take seconds; past them something is broken.
node_timeout=60
array_timeout=300
# The daemons live in sbin, which a non-login root shell may not have on its PATH.
export PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin

fail() { echo "cluster-test: $*" >&2; exit 1; }

[ -x "$qvreport" ] || fail "no qvreport at $qvreport (build it, or pass its path)"
[ -f "$sbatch_script" ] || fail "no $sbatch_script"

# --- Slurm and munge -----------------------------------------------------------------------
have_tools() {
    local tool
    for tool in sbatch sinfo scontrol squeue scancel slurmctld slurmd munged munge; do
        command -v "$tool" >/dev/null || return 1
    done
}
if ! have_tools; then
    [ "$(id -u)" -eq 0 ] || fail "slurm-wlm and munge are missing, and installing them needs root"
    echo "cluster-test: installing slurm-wlm and munge"
    export DEBIAN_FRONTEND=noninteractive
    install=(apt-get install -y --no-install-recommends slurm-wlm munge)
    # The package lists are only refreshed when the install fails, since that is slow.
    "${install[@]}" >/dev/null || { apt-get update >/dev/null && "${install[@]}" >/dev/null; } ||
        fail "could not install slurm-wlm and munge: the cluster test cannot run"
    have_tools || fail "slurm-wlm and munge installed, but sbatch, slurmctld, slurmd or munged is still missing"
fi
[ "$(id -u)" -eq 0 ] || fail "the daemons run as root (SlurmUser=root): run this as root"

# --- The cluster's folder, and tearing it all down -----------------------------------------
work=$(mktemp -d -t qv-cluster.XXXXXX)
# munged wants every folder above its socket searchable by everyone; 0711 keeps it unlistable.
chmod 0711 "$work"
mkdir -p "$work"/{munge,state,spool,log,jobs,out}
munge_socket=$work/munge/munge.socket
export SLURM_CONF=$work/slurm.conf
munged_pid="" slurmctld_pid="" slurmd_pid="" sbatch_pid="" cluster_ran=no

# A daemon that has exited stays a zombie child until it is waited for: not alive.
alive() { local state; state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]; }

stop() {
    local pid=$1 i
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for i in $(seq 100); do alive "$pid" || break; sleep 0.1; done
    alive "$pid" && kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
}

# The job steps' slurmstepd processes are not slurmd's children: they are known by the
# SLURM_CONF they inherited, which names this run's folder.
our_stepds() {
    local pid
    for pid in $(pgrep -x slurmstepd); do
        tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "SLURM_CONF=$SLURM_CONF" && echo "$pid"
    done
    return 0
}

# Each daemon's log file, or what it printed before it had one (a bad slurm.conf, say).
show_logs() {
    local daemon log
    for daemon in munged slurmctld slurmd; do
        log=$work/log/$daemon.log
        [ -s "$log" ] || log=$work/log/$daemon.out
        [ -s "$log" ] || continue
        echo "----- $daemon (last 40 lines of $(basename "$log"))" >&2
        tail -n 40 "$log" >&2
    done
}

cleanup() {
    local rc=$? i
    set +e
    # The daemons' logs help only while the cluster itself is in doubt.
    [ "$rc" -eq 0 ] || [ "$cluster_ran" = yes ] || show_logs
    # Cancel whatever is still queued or running (a job left after a timeout) while slurmctld
    # is there to do it, so that no job step outlives the cluster.
    if [ -n "$slurmctld_pid" ] && alive "$slurmctld_pid"; then
        squeue -h -o %A 2>/dev/null | sort -u | xargs -r scancel 2>/dev/null
        for i in $(seq 100); do [ -z "$(our_stepds)" ] && break; sleep 0.1; done
    fi
    stop "$sbatch_pid"
    stop "$slurmd_pid"
    stop "$slurmctld_pid"
    stop "$munged_pid"
    our_stepds | xargs -r kill -KILL 2>/dev/null
    rm -rf "$work"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- munge ----------------------------------------------------------------------------------
# A key of our own, so the test neither needs nor touches /etc/munge. munged runs as root, the
# user every client here runs as; --force lets it start even when TMPDIR lies below a folder
# others cannot search (no one but root has to reach the socket).
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 0400 "$work/munge/munge.key"
munged --foreground --force --key-file="$work/munge/munge.key" --socket="$munge_socket" \
    --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" \
    --log-file="$work/log/munged.log" </dev/null >"$work/log/munged.out" 2>&1 &
munged_pid=$!
for i in $(seq 100); do
    munge -n -S "$munge_socket" 2>/dev/null | unmunge -S "$munge_socket" >/dev/null 2>&1 && break
    alive "$munged_pid" || fail "munged exited"
    [ "$i" -lt 100 ] || fail "munged did not answer on $munge_socket"
    sleep 0.1
done

# --- slurm.conf -----------------------------------------------------------------------------
# The node as slurmd itself sees it, so that it registers instead of being drained for
# reporting fewer CPUs or less memory than configured.
node_line=$(slurmd -C | head -n 1)
node=$(sed -n 's/^NodeName=\([^ ]*\).*/\1/p' <<<"$node_line")
[ -n "$node" ] || fail "slurmd -C printed no node: $node_line"
node_line=${node_line%% UpTime=*}
# Free ports of our own, so that a system slurm on 6817/6818 or a parallel run does not clash.
read -r ctld_port slurmd_port < <(python3 -c '
import socket
socks = [socket.socket() for _ in range(2)]
for s in socks: s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in socks))')

cat >"$SLURM_CONF" <<EOF
ClusterName=qvtest
# The real hostname is what slurmctld checks it runs on; all traffic goes to 127.0.0.1.
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$munge_socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
# No cgroups in a container: processes are tracked by their parent, tasks are not confined,
# and nothing is accounted. None of these plugins reads cgroup.conf, so it is not needed.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
# Cores are handed out, memory is not tracked: four one-CPU tasks run side by side.
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
# Finished tasks stay visible to scontrol long enough to read their exit codes.
MinJobAge=3600
MailProg=/bin/true
$node_line NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF

slurmctld -D </dev/null >"$work/log/slurmctld.out" 2>&1 &
slurmctld_pid=$!
slurmd -D -N "$node" </dev/null >"$work/log/slurmd.out" 2>&1 &
slurmd_pid=$!

# --- The invoices, and the run every shard is compared with ---------------------------------
# 2,000 invoices of 5 lines each, one logical document per LINEAS.FACTURA, so that every shard
# gets hundreds of documents: the benchmark's invoices.
python3 "$root/bench/invoices.py" "$work" "$documents"
mv "$work/invoices-$documents.json" "$work/invoices.json"
"$qvreport" run "$work/invoice.json" -d "$work/invoices.json" --burst "$work/out/single" --no-progress ||
    fail "the unsharded run failed"

# --- Wait for the node ----------------------------------------------------------------------
deadline=$((SECONDS + node_timeout))
while :; do
    alive "$slurmctld_pid" || fail "slurmctld exited"
    alive "$slurmd_pid" || fail "slurmd exited"
    state=$(sinfo -h -n "$node" -o %T 2>/dev/null || true)
    [ "$state" = idle ] && break
    [ "$SECONDS" -lt "$deadline" ] ||
        fail "node $node is not idle after $node_timeout s (sinfo: ${state:-no answer} $(sinfo -h -R -o %E 2>/dev/null))"
    sleep 0.2
done

# --- The array ------------------------------------------------------------------------------
# Submits sbatch-burst.sh as the array RANGE writing into OUT, with sbatch's --export=EXPORT, and
# checks that slurmctld saw each task id in TASKS complete with exit code 0. One CPU a task, so
# that four fit side by side even on a two-core machine. --wait returns the highest exit code of
# the array's tasks; timeout keeps a stuck job from hanging the test (cleanup cancels it). sbatch
# runs in the background because bash acts on a signal only once the command in the foreground
# is done, while `wait` lets an interrupt stop the test at once.
run_array() {
    local range=$1 tasks=$2 out=$3 export=$4 rc=0 jobid records record k log
    (cd "$work/jobs" && QVREPORT=$qvreport exec timeout "$array_timeout" \
        sbatch --parsable --wait --array="$range" --cpus-per-task=1 --export="$export" \
        "$sbatch_script" "$work/invoice.json" "$work/invoices.json" "$out" >"$work/jobs/sbatch.out") &
    sbatch_pid=$!
    wait "$sbatch_pid" || rc=$?
    sbatch_pid=""
    jobid=$(<"$work/jobs/sbatch.out")
    jobid=${jobid%%;*}
    for k in $tasks; do
        log=$work/jobs/qvreport-burst-${jobid}_$k.out
        [ -f "$log" ] && { echo "----- task $k"; cat "$log"; }
    done
    [ "$rc" -ne 124 ] || fail "array $range did not finish within $array_timeout s"
    [ "$rc" -eq 0 ] || fail "array $range failed: sbatch --wait exited $rc"
    [[ $jobid =~ ^[0-9]+$ ]] || fail "sbatch printed no job id: $jobid"

    records=$(scontrol -o show job "$jobid")
    for k in $tasks; do
        record=$(grep -E "ArrayJobId=$jobid ArrayTaskId=$k " <<<"$records") || fail "no task $k in job $jobid"
        if ! grep -q " JobState=COMPLETED " <<<"$record" || ! grep -q " ExitCode=0:0 " <<<"$record"; then
            fail "task $k did not complete cleanly: $(grep -oE 'JobState=[^ ]+|ExitCode=[^ ]+' <<<"$record" | tr '\n' ' ')"
        fi
        [ -d "$out/shard-$k" ] || fail "task $k left no $out/shard-$k"
    done
    [ "$(grep -c "ArrayJobId=$jobid " <<<"$records")" -eq "$(wc -w <<<"$tasks")" ] ||
        fail "job $jobid has other tasks than $tasks"
}

run_array "0-$((shards - 1))" "$(seq -s " " 0 $((shards - 1)))" "$work/out" ALL
# One shard run again on its own, as the example tells users to redo a failed one, must
# make the same files as it did inside the full array.
run_array 1 1 "$work/rerun" "ALL,SHARDS=$shards"
cluster_ran=yes
diff -r "$work/out/shard-1" "$work/rerun/shard-1" >/dev/null ||
    fail "shard 1 run again alone (SHARDS=$shards) differs from shard 1 of the array"

# --- The shards against the single run ------------------------------------------------------
python3 - "$work/out" "$shards" "$documents" <<'PY'
import collections, hashlib, json, os, sys
out, shards, documents = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])

def fail(message):
    sys.exit(f"cluster-test: {message}")

def read(folder):
    """The folder's index, once each file it lists is checked against its recorded size and
    SHA-256, and nothing lies beside them that the index does not list."""
    rows, index = [], os.path.join(folder, "index.jsonl")
    if not os.path.isfile(index):
        fail(f"{folder} has no index.jsonl")
    with open(index) as f:
        for line in f:
            row = json.loads(line)
            if "cError" in row:
                fail(f"{folder}: document {row.get('nDocumento')} failed: {row['cError']}")
            rows.append(row)
    names = [r["cFichero"] for r in rows]
    if len(set(names)) != len(names):
        fail(f"{folder}: a file is listed twice")
    beside = set(os.listdir(folder)) - {"index.jsonl"}
    if beside != set(names):
        fail(f"{folder}: files not in the index {sorted(beside - set(names))[:5]}, "
             f"listed but missing {sorted(set(names) - beside)[:5]}")
    for r in rows:
        data = open(os.path.join(folder, r["cFichero"]), "rb").read()
        if len(data) != r["nBytes"] or hashlib.sha256(data).hexdigest() != r["cSha256"]:
            fail(f"{folder}/{r['cFichero']} is not the file its index describes")
    return rows

single = read(os.path.join(out, "single"))
if [r["nDocumento"] for r in single] != list(range(1, documents + 1)):
    fail(f"the single run made {len(single)} documents, not documents 1 to {documents}")

union, sizes = [], []
for k in range(shards):
    rows = read(os.path.join(out, f"shard-{k}"))
    if not rows:
        fail(f"shard {k} made no documents")
    numbers = [r["nDocumento"] for r in rows]
    if numbers != list(range(numbers[0], numbers[0] + len(numbers))):
        fail(f"shard {k} is not one run of consecutive documents: {numbers[:5]}...")
    union += rows
    sizes.append(len(rows))

twice = [name for name, n in collections.Counter(r["cFichero"] for r in union).items() if n > 1]
if twice:
    fail(f"{len(twice)} files were written by more than one shard, e.g. {twice[:3]}")
# The file, its bytes and its place in the batch, and what the index says about it besides.
fields = ("cFichero", "cSha256", "nDocumento", "nPrimerRegistro", "nUltimoRegistro", "nPaginas", "nBytes")
key = lambda r: tuple(r[f] for f in fields)
missing = set(map(key, single)) - set(map(key, union))
extra = set(map(key, union)) - set(map(key, single))
if missing or extra or len(union) != len(single):
    fail(f"the shards differ from the single run: {len(union)} documents against {len(single)}; "
         f"missing {sorted(missing)[:2]}, not in the single run {sorted(extra)[:2]}")
print(f"cluster-test: shards of {', '.join(map(str, sizes))} documents")
print(f"cluster-test: {shards} shards, {len(union)} documents, identical to the single run")
PY
