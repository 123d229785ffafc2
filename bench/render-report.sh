#!/usr/bin/env bash
# The reference table report (bench/table_report.py) drawn to PDF end to end through
# `qvreport run -o x.pdf` at 1k, 10k and 100k records, beside the ReportLab peer
# (../shared/bench/peer_table_reportlab.py) at the same sizes when ReportLab is installed.
# Prints pages, wall seconds, milliseconds per page, peak RSS, the engine's own share
# (from the diagnostics), the drawing's share, and the ratio to the peer.
# Usage: bench/render-report.sh [QVREPORT]   (default build/release/qvreport)
#        RECORDS="1000 10000" bench/render-report.sh   to choose the sizes
set -euo pipefail
bench_name=render-report
source "$(dirname "$(realpath "$0")")/setup.sh"
sizes=${RECORDS:-"1000 10000 100000"}
have_peer=0
"$peer_python" -c "import reportlab" 2>/dev/null && [ -f "$peer" ] && have_peer=1
[ $have_peer -eq 1 ] || echo "peer: ReportLab not installed (apt-get install python3-reportlab); no ratio"
printf '%-8s %6s %8s %9s %8s %8s %8s %8s %8s\n' records pages "end s" "ms/page" "RSS MB" "engine s" "draw s" "peer s" "vs peer"
for n in $sizes; do
    python3 "$bench/table_report.py" "$work" "$n"
    TMPDIR="$work/tmp" /usr/bin/time -v -o "$work/time.txt" "$qvreport" run "$work/template.json" -d "$work/data.json" \
        --no-progress -o "$work/out.pdf" --diagnostics "$work/diag.json"
    peer_s=""
    if [ $have_peer -eq 1 ]; then
        peer_s=$("$peer_python" "$peer" "$n" "$work/peer.pdf" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')
    fi
    PYTHONPATH="$bench" python3 - "$n" "$work" "$peer_s" <<'PY'
import gnu_time, json, sys
n, work, peer = int(sys.argv[1]), sys.argv[2], sys.argv[3]
diag = json.load(open(f"{work}/diag.json"))
wall, rss = gnu_time.read(f"{work}/time.txt")
engine = float(diag["hPerformanceDiagnostics"]["nTotalMs"]) / 1000
draw = float(diag["hOutputDiagnostics"]["nWriteMs"]) / 1000
pages = diag["hRenderDiagnostics"]["nPaginas"]
ratio = f"{float(peer) / wall:.1f}x" if peer else "-"
print(f"{n:<8} {pages:>6} {wall:>8.2f} {wall / pages * 1000:>9.2f} {rss:>8.0f} {engine:>8.2f} {draw:>8.2f} "
      f"{peer or '-':>8} {ratio:>8}")
PY
    pdfinfo "$work/out.pdf" >/dev/null || { echo "render-report: the PDF does not open"; exit 1; }
    left=$(find "$work/tmp" -name 'qvd_ir_*' | wc -l)
    [ "$left" -eq 0 ] || { echo "spool files left: $left"; exit 1; }
done
