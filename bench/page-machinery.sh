#!/usr/bin/env bash
# Timed `qvreport run`s of the page machinery:
#  (a) a 200,000-line text split over A4 pages whose own formula calls TotalPages(), next
#      to the same text without it (page-number finalization must stay linear);
#  (b) a text split over 100,000 pages (peak memory must stay bounded: pages spool as
#      one execution makes them);
#  (c) 8,000 detail records that each send a field of their own (intake and the run
#      must cost what was sent, not records times columns).
# Prints wall time, peak RSS, pages and spool files left behind for each run.
# Usage: bench/page-machinery.sh [QVREPORT]   (default build/release/qvreport)
set -euo pipefail
bench=$(dirname "$(realpath "$0")")
qvreport=$(realpath "${1:-build/release/qvreport}")
[ -x "$qvreport" ] || { echo "page-machinery: $qvreport is not an executable" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "page-machinery: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
spool="$work/tmp"
mkdir -p "$spool"

PYTHONPATH="$bench" python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
def text(cid, formula, height):
    return {"cType": "TText", "cId": cid, "nLeft": 15, "nTop": 15, "nWidth": 180, "nHeight": height,
            "cText": formula, "nFontSize": 10, "lAllowPageBreak": True}
footer = {"cType": "TText", "cId": "pie", "nLeft": 15, "nTop": 280, "nWidth": 180, "nHeight": 5,
          "cText": "'Pagina ' + Page() + ' de ' + TotalPages()", "nFontSize": 8}
templates = {
    "plain": [text("cuerpo", "DATOS.TEXTO", 260), footer],
    "total": [text("cuerpo", "DATOS.TEXTO + Chr(10) + 'Fin de ' + TotalPages() + ' paginas'", 260), footer],
    "pages100k": [text("cuerpo", "DATOS.CORTO", 8), footer],
    "fields8k": [text("cuerpo", "'Primero: ' + LINEAS.F1", 8), footer],
}
for name, objects in templates.items():
    with open(f"{work}/{name}.json", "w") as f:
        json.dump({"cFormatVersion": "1.0", "cPaperFormat": "a4", "aObjects": objects}, f)
long_text = "\n".join(f"Linea {i}: texto de relleno para medir la paginacion" for i in range(1, 200001))
short_text = "\n".join(f"Linea {i}" for i in range(1, 200001))  # two lines a page: 100,000 pages
with open(f"{work}/data.json", "w") as f:
    json.dump({"DataVar": {"DATOS": {"TEXTO": long_text, "CORTO": short_text}}}, f)
with open(f"{work}/data-fields8k.json", "w") as f:
    json.dump({"DetalleVar": {"LINEAS": [{f"F{i}": i} for i in range(1, 8001)]}}, f)
PY

echo "qvreport: $("$qvreport" --version)"
status=0
run() {
    local name=$1 data=$2
    TMPDIR="$spool" /usr/bin/time -v -o "$work/time-$name.txt" \
        "$qvreport" run "$work/$name.json" -d "$work/$data" --no-progress \
        -o "$work/doc-$name.json" --diagnostics "$work/diag-$name.json" || status=1
    PYTHONPATH="$bench" python3 - "$name" "$work/doc-$name.json" "$work/diag-$name.json" "$work/time-$name.txt" <<'PY'
import gnu_time, json, sys
name, doc_path, diag_path, time_path = sys.argv[1:5]
wall, rss = gnu_time.read(time_path)
diag = json.load(open(diag_path, encoding="utf-8"))
perf, pag = diag["hPerformanceDiagnostics"], diag["hPaginationDiagnostics"]
print(f"{name:<10} pages {pag['nPages']:>7}  wall {wall:7.2f} s  run {float(perf['nTotalMs']) / 1000:7.2f} s"
      f"  finalize {float(perf['nSelectiveFinalizeMs']) / 1000:6.2f} s  peak RSS {rss:6.0f} MB"
      f"  {pag['cTerminationReason']}")
PY
    left=$(find "$spool" -name 'qvd_ir_*' | wc -l)
    [ "$left" -eq 0 ] || { echo "  spool files left: $left"; status=1; }
}
for name in plain total pages100k; do run "$name" data.json; done
run fields8k data-fields8k.json
exit $status
