# Sourced by the benchmark scripts that time `qvreport run`: sets $bench (this folder),
# $qvreport (the script's first argument, default build/release/qvreport), $peer (the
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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
echo "qvreport: $("$qvreport" --version)"
