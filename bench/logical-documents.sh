#!/usr/bin/env bash
# Logical documents and label sheets through `qvreport run`:
# - invoices of 5 lines each in one stream cut by a logical document break, at 1,000 and
#   10,000 documents: milliseconds per document and the ratio of the two (flat is 1.0);
# - 100,000 labels on 3 x 8 sheets: labels/s and peak RSS (sheets spool to disk);
# - the same invoices with --jobs 1 and --jobs 2, alternating, to JSON and to PDF, with
#   and without --burst: wall seconds (median), the ratio and peak RSS, at 10,000 and
#   100,000 documents;
# - peak RSS of one PDF at 100,000 and 1,000,000 records (20,000 and 200,000 invoices).
# Usage: bench/logical-documents.sh [QVREPORT]   (default build/release/qvreport)
#        DOCUMENTS="1000 10000" LABELS=100000 JOBS_DOCUMENTS="10000 100000" REPEAT=3 \
#        RSS_RECORDS="100000 1000000" OUTPUTS="json pdf burst-json burst-pdf" bench/logical-documents.sh
set -euo pipefail
bench_name=logical-documents
source "$(dirname "$(realpath "$0")")/setup.sh"
documents=${DOCUMENTS:-"1000 10000"}
labels=${LABELS:-100000}
jobs_documents=${JOBS_DOCUMENTS:-"10000 100000"}
repeat=${REPEAT:-3}
rss_records=${RSS_RECORDS:-"100000 1000000"}
outputs=${OUTPUTS:-"json pdf burst-json burst-pdf"}

# Runs one template and data file; prints "seconds pages rss_mb" of the engine's run.
run() {
    TMPDIR="$work/tmp" /usr/bin/time -v -o "$work/time.txt" "$qvreport" run "$1" -d "$2" --jobs 1 \
        --no-progress -o "$work/doc.json" --diagnostics "$work/diag.json"
    PYTHONPATH="$bench" python3 - "$work" <<'PY'
import gnu_time, json, sys
work = sys.argv[1]
diag = json.load(open(f"{work}/diag.json"))
wall, rss = gnu_time.read(f"{work}/time.txt")
print(float(diag["hPerformanceDiagnostics"]["nTotalMs"]) / 1000, diag["hPaginationDiagnostics"]["nPages"], rss, wall)
PY
    rm -f "$work/doc.json"
    left=$(find "$work/tmp" -name 'qvd_ir_*' | wc -l)
    [ "$left" -eq 0 ] || { echo "spool files left: $left" >&2; exit 1; }
}

python3 "$bench/invoices.py" "$work" $(echo $documents $jobs_documents $(for r in $rss_records; do echo $((r / 5)); done) |
    tr ' ' '\n' | sort -un)
python3 - "$work" "$labels" <<'PY'
import json, sys
work, labels = sys.argv[1], int(sys.argv[2])
label = {
    "cDocumentKind": "label", "nPaperWidth": 210, "nPaperHeight": 297,
    "aObjects": [
        {"cType": "TText", "cId": "nombre", "nLeft": 4, "nTop": 4, "nWidth": 62, "nHeight": 6, "cText": "E.NOMBRE"},
        {"cType": "TText", "cId": "calle", "nLeft": 4, "nTop": 12, "nWidth": 62, "nHeight": 6, "cText": "E.CALLE"},
        {"cType": "TText", "cId": "ciudad", "nLeft": 4, "nTop": 20, "nWidth": 62, "nHeight": 6, "cText": "E.CP + ' ' + E.CIUDAD"},
    ]}
json.dump(label, open(f"{work}/label.json", "w"))
rows = [{"NOMBRE": f"Cliente {i}", "CALLE": f"Calle {i % 500} n. {i % 97}", "CP": f"{28000 + i % 1000}",
         "CIUDAD": "Madrid"} for i in range(1, labels + 1)]
json.dump({"DetalleVar": {"E": rows}}, open(f"{work}/labels.json", "w"))
PY

printf '%-10s %8s %10s %12s %9s\n' documents pages "run s" "ms/document" "RSS MB"
first=""
for n in $documents; do
    read -r seconds pages rss wall < <(run "$work/invoice.json" "$work/invoices-$n.json")
    per=$(python3 -c "print(f'{$seconds * 1000 / $n:.3f}')")
    printf '%-10s %8s %10.2f %12s %9.0f\n' "$n" "$pages" "$seconds" "$per" "$rss"
    [ -n "$first" ] || first=$per
    last=$per
done
python3 -c "print(f'time per document, largest / smallest: {$last / $first:.2f} (target <= 1.2)')"

read -r seconds pages rss wall < <(run "$work/label.json" "$work/labels.json")
python3 -c "print(f'labels: $labels on $pages sheets in {$seconds:.2f} s run ({$wall:.2f} s end to end): {$labels / $seconds:.0f} labels/s, peak RSS {$rss:.0f} MB')"

# One timed run: prints "wall_seconds rss_mb".
timed() {
    TMPDIR="$work/tmp" /usr/bin/time -v -o "$work/time.txt" "$qvreport" run "$work/invoice.json" "$@" --no-progress \
        >/dev/null
    PYTHONPATH="$bench" python3 -c "import gnu_time; w, r = gnu_time.read('$work/time.txt'); print(w, r)"
}
median() { python3 -c "import statistics, sys; print(statistics.median(float(x) for x in sys.argv[1:]))" "$@"; }

echo
printf '%-10s %-10s %10s %10s %8s %12s\n' documents output "1 job s" "2 jobs s" ratio "RSS MB 1/2"
for n in $jobs_documents; do
    reps=$repeat
    [ "$n" -lt 50000 ] || reps=1  # the largest outputs are gigabytes: one pair
    for output in $outputs; do
        declare -a w1=() w2=()
        r1=0 r2=0
        for ((i = 0; i < reps; i++)); do
            for j in 1 2; do
                rm -rf "$work/out" "$work/out.json" "$work/out.pdf"
                case $output in
                    json | pdf) args=(-o "$work/out.$output") ;;
                    burst-*) args=(--burst "$work/out" --format "${output#burst-}") ;;
                esac
                read -r wall rss < <(timed -d "$work/invoices-$n.json" --jobs "$j" "${args[@]}" 2>/dev/null)
                if [ "$j" = 1 ]; then w1+=("$wall") r1=$rss; else w2+=("$wall") r2=$rss; fi
            done
        done
        m1=$(median "${w1[@]}")
        m2=$(median "${w2[@]}")
        printf '%-10s %-10s %10.2f %10.2f %7.2fx %7.0f/%-4.0f\n' "$n" "$output" "$m1" "$m2" \
            "$(python3 -c "print($m1 / $m2)")" "$r1" "$r2"
        unset w1 w2
    done
done
rm -rf "$work/out" "$work/out.json" "$work/out.pdf"

echo
for r in $rss_records; do
    read -r wall rss < <(timed -d "$work/invoices-$((r / 5)).json" --jobs 2 -o "$work/out.pdf")
    printf 'one PDF of %s records (%s invoices), --jobs 2: %.1f s, peak RSS %.0f MB\n' "$r" "$((r / 5))" "$wall" "$rss"
    rm -f "$work/out.pdf"
done
