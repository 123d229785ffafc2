#!/usr/bin/env bash
# The reference table report (bench/table_report.py) through `qvreport run` at 10k, 100k
# and 1M records, and the ReportLab peer (../shared/bench/peer_table_reportlab.py) at 10k
# and 100k in the same run when ReportLab is installed (Debian python3-reportlab).
# Prints rows/s and pages/s for the engine's run (to the document) and end to end (with
# the JSON output written), peak RSS, and the ratio to the peer.
# Usage: bench/table-report.sh [QVREPORT]   (default build/release/qvreport)
#        RECORDS="10000 100000" bench/table-report.sh   to choose the sizes
set -euo pipefail
bench_name=table-report
source "$(dirname "$(realpath "$0")")/setup.sh"
sizes=${RECORDS:-"10000 100000 1000000"}
declare -A peer_rps
if "$peer_python" -c "import reportlab" 2>/dev/null && [ -f "$peer" ]; then
    for n in 10000 100000; do
        line=$("$peer_python" "$peer" "$n" "$work/peer.pdf")
        echo "peer ReportLab $n: $line"
        peer_rps[$n]=$(sed -n 's/.*rows_per_s=\([0-9]*\).*/\1/p' <<<"$line")
    done
else
    echo "peer: ReportLab not installed (apt-get install python3-reportlab); no ratio"
fi
printf '%-9s %7s %10s %10s %10s %10s %9s %8s\n' records pages "run s" "rows/s" "end s" "rows/s" "RSS MB" "vs peer"
for n in $sizes; do
    python3 "$bench/table_report.py" "$work" "$n"
    TMPDIR="$work/tmp" /usr/bin/time -v -o "$work/time.txt" "$qvreport" run "$work/template.json" -d "$work/data.json" \
        --no-progress -o "$work/doc.json" --diagnostics "$work/diag.json"
    PYTHONPATH="$bench" python3 - "$n" "$work" "${peer_rps[$n]:-}" <<'PY'
import gnu_time, json, sys
n, work, peer = int(sys.argv[1]), sys.argv[2], sys.argv[3]
diag = json.load(open(f"{work}/diag.json"))
wall, rss = gnu_time.read(f"{work}/time.txt")
run = float(diag["hPerformanceDiagnostics"]["nTotalMs"]) / 1000
pages = diag["hPaginationDiagnostics"]["nPages"]
ratio = f"{n / run / float(peer):.1f}x" if peer else "-"
print(f"{n:<9} {pages:>7} {run:>10.2f} {n / run:>10.0f} {wall:>10.2f} {n / wall:>10.0f} {rss:>9.0f} {ratio:>8}")
PY
    rm -f "$work/doc.json"
    left=$(find "$work/tmp" -name 'qvd_ir_*' | wc -l)
    [ "$left" -eq 0 ] || { echo "spool files left: $left"; exit 1; }
done
