#!/usr/bin/env bash
# Timed `qvreport render` of one 180 x 10 mm text box holding 100 KB, 1 MB, 5 MB and 10 MB
# of text, to PDF, SVG and PNG. Only the few lines the box shows should be laid out and
# written, so the time should stay flat as the text grows. Prints, per size and format, the
# best and median wall time of RUNS runs, the peak RSS and the output's size, and checks
# that the render reports the text as clipped and that the PDF opens.
# Usage: bench/text-box.sh [QVREPORT]   (default build/release/qvreport, a Release build)
#        SIZES="100k 1m" RUNS=5 bench/text-box.sh   to choose the sizes and the runs
#        KIND=word|lines MODE=truncate|shrink|condense bench/text-box.sh
#            word: one word without blanks; lines: a line feed every 8 bytes;
#            MODE: the box's fit mode (default wrap)
set -euo pipefail
bench_name=text-box
source "$(dirname "$(realpath "$0")")/setup.sh"
sizes=${SIZES:-"100k 1m 5m 10m"}
runs=${RUNS:-3}
kind=${KIND:-words}
mode=${MODE:-wrap}
echo "text: $kind, mode: $mode, best and median of $runs runs"
printf '%-6s %-4s %9s %9s %8s %10s\n' size fmt "best s" "median s" "RSS MB" "output KB"
status=0
for size in $sizes; do
    python3 - "$work/doc.json" "$size" "$kind" "$mode" <<'PY'
import json, sys
path, size, kind, mode = sys.argv[1:5]
units = {"k": 1000, "m": 1000 ** 2}
n = int(float(size[:-1]) * units[size[-1].lower()]) if size[-1].lower() in units else int(size)
piece = {"words": "palabra ", "word": "x", "lines": "linea 1\n"}[kind]
text = (piece * (n // len(piece) + 1))[:n]
box = {"tipo": "texto", "x": 15, "y": 15, "ancho": 180, "alto": 10, "texto": text, "tamano": 10,
       "fuente": "Arial", "color": "#000000", "modoAjusteTexto": mode, "zIndex": 1}
doc = {"nAncho": 210, "nAlto": 297, "cPaperHeightMode": "fixed", "aPaginas": [{"objetos": [box]}]}
json.dump(doc, open(path, "w"))
PY
    for fmt in pdf svg png; do
        rm -f "$work"/out*
        for ((i = 1; i <= runs; i++)); do
            /usr/bin/time -v -o "$work/time-$i.txt" "$qvreport" render "$work/doc.json" \
                -o "$work/out.$fmt" 2>"$work/err.txt" || { cat "$work/err.txt"; status=1; }
        done
        out=$(ls "$work"/out*."$fmt" | head -1)
        PYTHONPATH="$bench" python3 - "$size" "$fmt" "$runs" "$work" "$out" <<'PY'
import gnu_time, os, statistics, sys
size, fmt, runs, work, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
times = [gnu_time.read(f"{work}/time-{i}.txt") for i in range(1, runs + 1)]
walls = sorted(w for w, _ in times)
rss = max(r for _, r in times)
print(f"{size:<6} {fmt:<4} {walls[0]:>9.2f} {statistics.median(walls):>9.2f} {rss:>8.0f} "
      f"{os.path.getsize(out) / 1024:>10.1f}")
PY
        # "truncate" cuts one long line without counting it; every other box is clipped.
        if [ "$mode" != truncate ] || [ "$kind" = lines ]; then
            grep -q "clipped" "$work/err.txt" || { echo "text-box: the text is not reported clipped"; status=1; }
        fi
        if [ "$fmt" = pdf ]; then
            pdfinfo "$work/out.pdf" >/dev/null || { echo "text-box: the PDF does not open"; status=1; }
        fi
    done
done
exit $status
