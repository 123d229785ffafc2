#!/usr/bin/env bash
# One shard of a large burst per Slurm array task.
#
# Usage:
#   sbatch --array=0-(N-1) examples/cluster/sbatch-burst.sh TEMPLATE DATA OUTDIR [QVREPORT RUN OPTIONS...]
#   e.g. QVREPORT=/shared/bin/qvreport sbatch --array=0-3 examples/cluster/sbatch-burst.sh \
#            invoices/template.json invoices/data.json /shared/out/invoices
#
# Task K of N writes OUTDIR/shard-K: one file per logical document and its index.jsonl. The N
# folders together hold exactly the files of one unsharded `qvreport run --burst` (same names,
# same bytes), so N is only a matter of how many nodes to spread the work over.
#
# To run shards again, say a failed shard 2 of 4, give the count in SHARDS and only their ids:
#   sbatch --array=2 --export=ALL,SHARDS=4 examples/cluster/sbatch-burst.sh TEMPLATE DATA OUTDIR
#
# QVREPORT names the binary (default: qvreport on PATH). It, TEMPLATE, DATA and OUTDIR must be
# on a filesystem every node sees; relative paths are taken from the folder sbatch ran in.
# Options after OUTDIR go to `qvreport run` as they are (--burst-name, --format json, --ask ...);
# --burst, --shard and --jobs are set here. Start from an empty OUTDIR: a shard folder left from
# an earlier run keeps the files that run wrote.
#
# Each task draws on as many threads as it has CPUs, so change --cpus-per-task (here or on the
# sbatch command line) rather than passing --jobs.
#SBATCH --job-name=qvreport-burst
#SBATCH --output=qvreport-burst-%A_%a.out
#SBATCH --cpus-per-task=2
#SBATCH --time=01:00:00
set -euo pipefail

if [ $# -lt 3 ]; then
    echo "usage: sbatch --array=0-(N-1) sbatch-burst.sh TEMPLATE DATA OUTDIR [QVREPORT RUN OPTIONS...]" >&2
    exit 2
fi
template=$1 data=$2 outdir=$3
shift 3

# The task id is the shard. Without SHARDS the array itself must be exactly 0-(N-1): an array
# such as 1-4 or 0-6:2 would leave a shard unrun, its documents missing while every task passed.
if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
    echo "sbatch-burst: not an array task; submit with sbatch --array=0-(N-1)" >&2
    exit 2
fi
shard=$SLURM_ARRAY_TASK_ID
count=${SHARDS:-$SLURM_ARRAY_TASK_COUNT}
if [ -z "${SHARDS:-}" ] &&
    { [ "$SLURM_ARRAY_TASK_MIN" -ne 0 ] || [ "$SLURM_ARRAY_TASK_MAX" -ne $((count - 1)) ]; }; then
    echo "sbatch-burst: --array must be 0-$((count - 1)) (or set SHARDS to run only some shards)" >&2
    exit 2
fi
dest=$outdir/shard-$shard

echo "sbatch-burst: shard $shard/$count (job ${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID}) on $(hostname) into $dest"
mkdir -p "$outdir"
exec "${QVREPORT:-qvreport}" run "$template" -d "$data" \
    --burst "$dest" --shard "$shard/$count" --jobs "${SLURM_CPUS_PER_TASK:-1}" --no-progress "$@"
