#!/usr/bin/env bash
# A table report whose detail cells hold rich text with styled runs against the same
# table with plain text cells (bench/formatted_table.py, after bench/table_report.py),
# through `qvreport run` at 10k records. The styled table should take at most twice the
# plain table's time. Prints, per table, the pages, the engine's run time (median and best
# of the runs), the wall time to the written output, peak RSS and the output's size, then
# the ratios of styled to plain.
# Usage: bench/formatted-table.sh [QVREPORT]   (default build/release/qvreport)
#        RECORDS="10000 100000" RUNS=5 bench/formatted-table.sh   sizes and runs (default 3)
#        OUT=pdf bench/formatted-table.sh   draws the PDF instead of writing the JSON document
set -euo pipefail
bench_name=formatted-table
source "$(dirname "$(realpath "$0")")/setup.sh"
sizes=${RECORDS:-10000}
runs=${RUNS:-3}
out=${OUT:-json}
echo "output: $out, median and best of $runs runs (the two tables alternate)"
printf '%-9s %-10s %6s %9s %9s %9s %8s %10s\n' records table pages "run s" "best s" "wall s" "RSS MB" "output KB"
for n in $sizes; do
    python3 "$bench/formatted_table.py" "$work" "$n"
    : >"$work/runs-plain.txt"
    : >"$work/runs-formatted.txt"
    # Alternating runs see the same stretch of machine speed.
    for i in $(seq "$runs"); do
        for table in plain formatted; do
            rm -f "$work/out.$out"
            TMPDIR="$work/tmp" /usr/bin/time -v -o "$work/time.txt" "$qvreport" run "$work/template-$table.json" \
                -d "$work/data.json" --no-progress -o "$work/out.$out" --diagnostics "$work/diag.json"
            PYTHONPATH="$bench" python3 - "$work" "$out" >>"$work/runs-$table.txt" <<'PY'
import gnu_time, json, os, sys
work, out = sys.argv[1], sys.argv[2]
diag = json.load(open(f"{work}/diag.json"))
wall, rss = gnu_time.read(f"{work}/time.txt")
size = os.path.getsize(f"{work}/out.{out}") / 1024
print(float(diag["hPerformanceDiagnostics"]["nTotalMs"]) / 1000, wall, rss, diag["hPaginationDiagnostics"]["nPages"], size)
PY
        done
    done
    python3 - "$n" "$work" <<'PY'
import statistics, sys
n, work = int(sys.argv[1]), sys.argv[2]
med = {}
for table in ("plain", "formatted"):
    rows = [[float(x) for x in line.split()] for line in open(f"{work}/runs-{table}.txt")]
    run = statistics.median(r[0] for r in rows)
    wall = statistics.median(r[1] for r in rows)
    med[table] = (run, wall)
    print(f"{n:<9} {table:<10} {int(rows[0][3]):>6} {run:>9.3f} {min(r[0] for r in rows):>9.3f} {wall:>9.3f} "
          f"{max(r[2] for r in rows):>8.0f} {rows[0][4]:>10.0f}")
ratio_run = med["formatted"][0] / med["plain"][0]
ratio_wall = med["formatted"][1] / med["plain"][1]
verdict = "ok" if ratio_wall <= 2.0 else "over the 2x target"
print(f"{n:<9} styled/plain: run {ratio_run:.2f}x, wall {ratio_wall:.2f}x ({verdict})")
PY
    left=$(find "$work/tmp" -name 'qvd_ir_*' | wc -l)
    [ "$left" -eq 0 ] || { echo "spool files left: $left"; exit 1; }
done
