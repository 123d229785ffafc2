#!/usr/bin/env bash
# The demo of `make run`: the command line on the example invoice and the multi-page
# report in examples/.
set -euo pipefail
build=${1:-build/release}
out=${2:-build/demo}
mkdir -p "$out"
qvreport="$build/qvreport"
template=examples/invoice/template.json
data=examples/invoice/data.json

"$qvreport" --version
echo
echo "== What the template uses (qvreport analyze $template)"
"$qvreport" analyze "$template" | tee "$out/analyze.json"
echo
echo "== The job record after sending $data (qvreport job), written to $out/job.json"
"$qvreport" job "$template" -d "$data" > "$out/job.json"
head -c 400 "$out/job.json"; echo " ..."
echo
echo "== Formulas of the template evaluated against a few of its variables (qvreport eval)"
cat > "$out/vars.json" <<'JSON'
{"DATOS.CLIENTE": "Ana Martínez Núñez", "DATOS.FECHA": {"tipo": "fecha", "valor": "2026-12-13"},
 "LINEAS.IMPORTE": 1053.00, "VAR.titulo": "'Factura para ' + DATOS.CLIENTE"}
JSON
"$qvreport" eval --vars "$out/vars.json" "@titulo" "'Fecha: ' + DToC(DATOS.FECHA)" \
    "Transform(LINEAS.IMPORTE, '@E 999.999,99')" "IIf(LINEAS.IMPORTE > 100, 'grande', 'normal')"
echo
echo "== The normalised template, written to $out/template.json"
"$qvreport" template "$template" > "$out/template.json"
echo
report=examples/report
echo "== A multi-page report (qvreport run $report/template.json), written to $out/report.json"
"$qvreport" run "$report/template.json" -d "$report/data.json" -o "$out/report.json" \
    --diagnostics "$out/report-diagnostics.json"
# A summary without extra tools: the document is compact JSON, the diagnostics indented.
pages=$(grep -o '"objetos":' "$out/report.json" | wc -l)
mode=$(sed -n 's/.*"cMode": "\([^"]*\)".*/\1/p' "$out/report-diagnostics.json")
footer=$(grep -o '"texto":"Pagina [^"]*"' "$out/report.json" | head -1 | cut -d'"' -f4)
echo "$pages pages, execution mode $mode, footer of page 1: $footer"
echo
echo "== The report drawn (qvreport render): $out/report.pdf, and its first page as $out/report-001.png"
"$qvreport" render "$out/report.json" -o "$out/report.pdf"
"$qvreport" render "$out/report.json" -o "$out/report.png" --pages 1 --dpi 110
ls -l "$out/report.pdf" "$out/report-001.png" | awk '{print "  " $5 " bytes  " $NF}'
echo
echo "== The invoice: a table of $(grep -o '"CATEGORIA"' "$data" | wc -l) lines in groups with subtotals, written to $out/invoice.json"
"$qvreport" run "$template" -d "$data" -o "$out/invoice.json" --diagnostics "$out/invoice-diagnostics.json"
pages=$(grep -o '"objetos":' "$out/invoice.json" | wc -l)
echo "$pages pages; the last lines of the last page:"
grep -o '"texto":"[^"]*"' "$out/invoice.json" | tail -7 | cut -d'"' -f4 | sed 's/^/  /'
echo "The invoice drawn by run itself (-o invoice.pdf): $out/invoice.pdf"
"$qvreport" run "$template" -d "$data" -o "$out/invoice.pdf"
echo "done: $out"
