#!/usr/bin/env bash
# Timed `qvreport run` of one 200,000-line text split over thousands of A4 pages, with a
# "page x of y" footer: (a) without detail data, (b) with 20,000 detail records, enough
# for the engine to spool its pages to temporary files. Prints pages, wall time, pages
# per second, peak memory and the engine's phase times as shares of its run, and checks
# that no spool file (qvd_ir_*) is left behind.
# Usage: bench/large-text.sh [QVREPORT]   (default build/release/qvreport, a Release build)
set -euo pipefail
bench=$(dirname "$(realpath "$0")")
qvreport=$(realpath "${1:-build/release/qvreport}")
[ -x "$qvreport" ] || { echo "large-text: $qvreport is not an executable" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "large-text: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }
lines=${LINES_OF_TEXT:-200000}
records=${DETAIL_RECORDS:-20000}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The engine's own temporary directory, so that leftovers are counted exactly.
spool="$work/tmp"
mkdir -p "$spool"

PYTHONPATH="$bench" python3 - "$work" "$lines" "$records" <<'PY'
import json, sys
work, lines, records = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
template = {"cFormatVersion": "1.0", "cPaperFormat": "a4", "aObjects": [
    {"cType": "TText", "cId": "cuerpo", "nLeft": 15, "nTop": 15, "nWidth": 180, "nHeight": 260,
     "cText": "DATOS.TEXTO", "nFontSize": 10, "lAllowPageBreak": True},
    {"cType": "TText", "cId": "pie", "nLeft": 15, "nTop": 280, "nWidth": 180, "nHeight": 5,
     "cText": "'Pagina ' + Page() + ' de ' + TotalPages()", "nFontSize": 8}]}
with open(f"{work}/template.json", "w") as f:
    json.dump(template, f)
text = "\n".join(f"Linea {i}: texto de relleno para medir la paginacion" for i in range(1, lines + 1))
data = {"DataVar": {"DATOS": {"TEXTO": text}}}
with open(f"{work}/data-a.json", "w") as f:
    json.dump(data, f)
data["DetalleVar"] = {"LINEAS": [{"N": i, "TEXTO": f"Registro {i}", "IMPORTE": i * 1.25}
                                 for i in range(1, records + 1)]}
with open(f"{work}/data-b.json", "w") as f:
    json.dump(data, f)
PY

echo "qvreport: $("$qvreport" --version)"
echo "text of $lines lines; variant b adds $records detail records"
status=0
for variant in a b; do
    echo
    echo "== variant $variant: $([ $variant = a ] && echo "no detail data" || echo "$records detail records")"
    TMPDIR="$spool" /usr/bin/time -v -o "$work/time-$variant.txt" \
        "$qvreport" run "$work/template.json" -d "$work/data-$variant.json" --no-progress \
        -o "$work/doc-$variant.json" --diagnostics "$work/diag-$variant.json" || status=1
    PYTHONPATH="$bench" python3 - "$work/doc-$variant.json" "$work/diag-$variant.json" "$work/time-$variant.txt" <<'PY'
import gnu_time, json, os, sys
doc_path, diag_path, time_path = sys.argv[1:4]
diag = json.load(open(diag_path, encoding="utf-8"))
perf, pag = diag["hPerformanceDiagnostics"], diag["hPaginationDiagnostics"]
wall, rss_mb = gnu_time.read(time_path)
pages, footer = 0, ""
if os.path.exists(doc_path):
    doc = json.load(open(doc_path, encoding="utf-8"))
    pages = len(doc["aPaginas"])
    footer = next((o.get("texto", "") for o in doc["aPaginas"][0]["objetos"] if o.get("id") == "pie"), "")
if diag["cLastError"]:
    print(f"error: {diag['cLastError']}")
print(f"pages {pages} (first footer: {footer!r}), document {os.path.getsize(doc_path) / 2**20:.1f} MB"
      if pages else "no document")
print(f"wall {wall:.2f} s, {pages / wall if wall else 0:.0f} pages/s, peak RSS {rss_mb:.0f} MB")
print(f"cMode {perf['cMode']}, cTerminationReason {pag['cTerminationReason']}")
total = float(perf["nTotalMs"])
rows = [(k, float(perf[k])) for k in ("nPagePaginationMs", "nPageOverheadMs", "nSelectiveFinalizeMs",
                                      "nDefinitiveMs", "nTotalMs")]
rows.append(("nWriteMs (output)", float(diag["hOutputDiagnostics"]["nWriteMs"])))
print(f"  {'phase':<22}{'ms':>12}{'of run':>9}{'of wall':>9}")
for name, ms in rows:
    # The output is written after the run: a share of the wall time only.
    run_share = f"{100 * ms / total:.1f}%" if total and not name.startswith("nWriteMs") else "-"
    print(f"  {name:<22}{ms:>12.1f}{run_share:>9}{100 * ms / 1000 / wall if wall else 0:>8.1f}%")
PY
    left=$(find "$spool" -name 'qvd_ir_*' | wc -l)
    echo "spool files left in TMPDIR: $left"
    [ "$left" -eq 0 ] || status=1
done
exit $status
