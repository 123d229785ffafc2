#!/usr/bin/env bash
# The reference table report (bench/table_report.py) through `qvreport run` at 10k, 100k
# and 1M records, and the grouped ReportLab peer (../shared/bench/peer_report_reportlab.py)
# at 10k and 100k, alternating with the engine's runs, when ReportLab is installed (Debian
# python3-reportlab). Prints the pages, the engine's run time (to the document; median and
# best of the runs), rows/s for the run and end to end (with the JSON document written),
# peak RSS, the JSON writer's MB/s, and the end-to-end ratio to the peer's median wall time
# (the peer writes its PDF; the target is 3x at 100,000 records).
# Usage: bench/table-report.sh [QVREPORT]   (default build/release/qvreport)
#        RECORDS="10000 100000" bench/table-report.sh   to choose the sizes
#        RUNS=5 RUNS_1M=2 bench/table-report.sh          runs per size (default 3, 1M once)
set -euo pipefail
bench_name=table-report
source "$(dirname "$(realpath "$0")")/setup.sh"
sizes=${RECORDS:-"10000 100000 1000000"}
have_peer=0
if "$peer_python" -c "import reportlab" 2>/dev/null && [ -f "$peer" ]; then
    have_peer=1
else
    echo "peer: ReportLab not installed (apt-get install python3-reportlab); no ratio"
fi
# The machine's speed drifts between runs (shared hosts): each size up to 100k runs
# RUNS times (default 3) and the median run gives rows/s and the ratio; the best run is
# shown beside it. 1M runs once unless RUNS_1M says otherwise. The peer runs at 10k and
# 100k after the first of the engine's runs at that size, so that both sides are timed
# in the same stretch.
printf '%-9s %7s %9s %9s %10s %10s %10s %9s %9s %8s\n' records pages "run s" "best s" "rows/s" "end s" "rows/s" "RSS MB" "JSON MB/s" "vs peer"
for n in $sizes; do
    python3 "$bench/table_report.py" "$work" "$n"
    runs=${RUNS:-3}
    [ "$n" -le 100000 ] || runs=${RUNS_1M:-1}
    : >"$work/runs.txt"
    rm -f "$work/peer.txt"  # the peer's times of this size only
    for i in $(seq "$runs"); do
        TMPDIR="$work/tmp" "${pin[@]}" /usr/bin/time -v -o "$work/time.txt" "$qvreport" run "$work/template.json" -d "$work/data.json" \
            --no-progress -o "$work/doc.json" --diagnostics "$work/diag.json"
        PYTHONPATH="$bench" python3 - "$work" >>"$work/runs.txt" <<'PY'
import gnu_time, json, sys
work = sys.argv[1]
diag = json.load(open(f"{work}/diag.json"))
wall, rss = gnu_time.read(f"{work}/time.txt")
import os
mb = os.path.getsize(f"{work}/doc.json") / 1e6
write_s = max(float(diag["hOutputDiagnostics"]["nWriteMs"]) / 1000, 1e-6)
print(float(diag["hPerformanceDiagnostics"]["nTotalMs"]) / 1000, wall, rss, diag["hPaginationDiagnostics"]["nPages"],
      mb / write_s)
PY
        rm -f "$work/doc.json"
        left=$(find "$work/tmp" -name 'qvd_ir_*' | wc -l)
        [ "$left" -eq 0 ] || { echo "spool files left: $left"; exit 1; }
        if [ "$have_peer" -eq 1 ] && { [ "$n" -eq 10000 ] || [ "$n" -eq 100000 ]; }; then
            "${pin[@]}" /usr/bin/time -v -o "$work/peer-time.txt" "$peer_python" "$peer" "$n" "$work/peer.pdf" >/dev/null
            PYTHONPATH="$bench" python3 -c "import gnu_time; print(gnu_time.read('$work/peer-time.txt')[0])" \
                >>"$work/peer.txt"
        fi
    done
    python3 - "$n" "$work/runs.txt" "$work/peer.txt" <<'PY'
import os, statistics, sys
n, path, peer_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
rows = [[float(x) for x in line.split()] for line in open(path)]
run = statistics.median(r[0] for r in rows)
best = min(r[0] for r in rows)
wall = statistics.median(r[1] for r in rows)
rss = max(r[2] for r in rows)
pages = int(rows[0][3])
json_mbs = statistics.median(r[4] for r in rows)
peer = [float(x) for x in open(peer_path)] if os.path.exists(peer_path) else []
ratio = f"{statistics.median(peer) / wall:.1f}x" if peer else "-"
print(f"{n:<9} {pages:>7} {run:>9.2f} {best:>9.2f} {n / run:>10.0f} {wall:>10.2f} {n / wall:>10.0f} {rss:>9.0f} "
      f"{json_mbs:>9.0f} {ratio:>8}")
PY
    rm -f "$work/peer.txt"
done
