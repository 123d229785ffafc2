# Sourced by the benchmark scripts that time `qvreport run`: sets $bench (this folder),
# $qvreport (the script's first argument, default build/release/qvreport), $pin (the
# command prefix that pins a run to $CPUS, empty by default), $peer (the
# grouped ReportLab peer script), $peer_python and a work directory $work (with $work/tmp for
# spool files) that is removed on exit. $bench_name names the script in its errors.
bench=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
qvreport=$(realpath "${1:-build/release/qvreport}")
# The grouped ReportLab report (one table per group under a page template): linear in rows,
# the fastest way ReportLab builds it.
peer="$bench/../../shared/bench/peer_report_reportlab.py"
[ -f "$peer" ] || peer="$(realpath "$bench/..")/../shared/bench/peer_report_reportlab.py"
[ -x "$qvreport" ] || { echo "$bench_name: $qvreport is not an executable" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "$bench_name: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }
# The Debian package installs ReportLab for the system's Python.
peer_python=$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || echo python3 )

# CPUS="0,1" runs both sides on those processors only (taskset), as on a two-core machine.
pin=()
if [ -n "${CPUS:-}" ]; then
    command -v taskset >/dev/null || { echo "$bench_name: CPUS needs taskset (util-linux)" >&2; exit 1; }
    pin=(taskset -c "$CPUS")
    echo "pinned to processors $CPUS"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
echo "qvreport: $("$qvreport" --version)"
