#!/usr/bin/env bash
# The reference table report (bench/table_report.py) drawn to PDF end to end through
# `qvreport run -o x.pdf`, side by side with the grouped ReportLab peer
# (../shared/bench/peer_report_reportlab.py: one table per group under a page template, the
# way an expert writes it) when ReportLab is installed. At each size the two run in
# alternating pairs (PAIRS, default 3; 1 at 1,000,000 records) and the medians are compared:
# wall and CPU seconds, peak RSS, and the ratios (the target is 8x at 100,000 records).
# Usage: bench/render-report.sh [QVREPORT]   (default build/release/qvreport)
#        RECORDS="10000 100000" PAIRS=5 bench/render-report.sh
#        CPUS=0,1 bench/render-report.sh   both sides on two processors (taskset)
set -euo pipefail
bench_name=render-report
source "$(dirname "$(realpath "$0")")/setup.sh"
sizes=${RECORDS:-"1000 10000 100000 1000000"}
have_peer=0
"$peer_python" -c "import reportlab" 2>/dev/null && [ -f "$peer" ] && have_peer=1
[ $have_peer -eq 1 ] || echo "peer: ReportLab not installed (apt-get install python3-reportlab); no ratio"
printf '%-8s %6s %8s %8s %8s %8s %9s %8s %8s %9s %9s\n' records pages "wall s" "cpu s" "RSS MB" "ms/page" \
    "peer s" "peer cpu" "peer MB" "wall x" "cpu x"
for n in $sizes; do
    python3 "$bench/table_report.py" "$work" "$n"
    pairs=${PAIRS:-3}
    [ "$n" -le 100000 ] || pairs=1
    : >"$work/pairs.txt"
    for ((i = 0; i < pairs; i++)); do
        TMPDIR="$work/tmp" "${pin[@]}" /usr/bin/time -v -o "$work/time.txt" "$qvreport" run "$work/template.json" \
            -d "$work/data.json" --no-progress -o "$work/out.pdf" --diagnostics "$work/diag.json"
        pdfinfo "$work/out.pdf" >/dev/null || { echo "render-report: the PDF does not open"; exit 1; }
        left=$(find "$work/tmp" -name 'qvd_ir_*' | wc -l)
        [ "$left" -eq 0 ] || { echo "spool files left: $left"; exit 1; }
        peer_line="- - -"
        if [ $have_peer -eq 1 ]; then
            "${pin[@]}" /usr/bin/time -v -o "$work/peer-time.txt" "$peer_python" "$peer" "$n" "$work/peer.pdf" >/dev/null
            peer_line=$(PYTHONPATH="$bench" python3 -c "import gnu_time; print(*gnu_time.read_cpu('$work/peer-time.txt'))")
        fi
        PYTHONPATH="$bench" python3 - "$work" "$peer_line" >>"$work/pairs.txt" <<'PY'
import gnu_time, json, sys
work, peer = sys.argv[1], sys.argv[2]
diag = json.load(open(f"{work}/diag.json"))
print(*gnu_time.read_cpu(f"{work}/time.txt"), diag["hRenderDiagnostics"]["nPaginas"], peer)
PY
    done
    python3 - "$n" "$work/pairs.txt" <<'PY'
import statistics, sys
n, rows = int(sys.argv[1]), [line.split() for line in open(sys.argv[2])]
med = lambda i: statistics.median(float(r[i]) for r in rows)
wall, cpu, rss, pages = med(0), med(1), max(float(r[2]) for r in rows), int(rows[0][3])
if rows[0][4] == "-":
    peer = "       -        -        -         -         -"
else:
    pw, pc, pr = med(4), med(5), max(float(r[6]) for r in rows)
    peer = f"{pw:>8.2f} {pc:>8.2f} {pr:>8.0f} {pw / wall:>8.1f}x {pc / cpu:>8.1f}x"
print(f"{n:<8} {pages:>6} {wall:>8.2f} {cpu:>8.2f} {rss:>8.0f} {wall / pages * 1000:>8.2f} {peer}")
PY
done
