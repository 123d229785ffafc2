#!/usr/bin/env bash
# The reference table report (bench/table_report.py) of about 2,000 pages, with and without
# a logo on every page (a 600x200 PNG of about 40 KB read from its file), to the document
# (JSON) and to PDF, runs alternating. Prints wall seconds and peak RSS of each run, the
# medians, the ratios and the extra memory, and checks that the PDF embeds the logo once.
# Usage: bench/logo-report.sh [QVREPORT]   (default build/release/qvreport)
#        RECORDS=94000 RUNS=3 bench/logo-report.sh
set -euo pipefail
bench_name=logo-report
source "$(dirname "$(realpath "$0")")/setup.sh"
records=${RECORDS:-94000}
runs=${RUNS:-3}
mkdir -p "$work/plain" "$work/logo"
python3 - "$work/logo.png" <<'PY'
import struct, sys, zlib
# A logo-like picture with soft gradients, so that it compresses as real logos do.
w, h = 600, 200
rows = bytearray()
for y in range(h):
    rows.append(0)
    for x in range(w):
        inside = 40 < x < 200 and 30 < y < 170
        rows += bytes((20 + x * 200 // w, 90 + (y * 7 + x) % 60, 140 if inside else 230))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
python3 "$bench/table_report.py" "$work/plain" "$records"
python3 "$bench/table_report.py" "$work/logo" "$records" "$work/logo.png"
echo "logo: $(stat -c %s "$work/logo.png") bytes; records: $records"
printf '%-6s %-5s %4s %8s %8s %6s\n' variant out run "wall s" "RSS MB" pages
for i in $(seq "$runs"); do
    for out in json pdf; do
        for variant in plain logo; do
            TMPDIR="$work/tmp" /usr/bin/time -v -o "$work/time.txt" "$qvreport" run "$work/$variant/template.json" \
                -d "$work/$variant/data.json" --no-progress -o "$work/$variant/out.$out" \
                --diagnostics "$work/diag.json" >/dev/null
            PYTHONPATH="$bench" python3 - "$variant" "$out" "$i" "$work" <<'PY' | tee -a "$work/results.txt"
import gnu_time, json, sys
variant, out, run, work = sys.argv[1:5]
wall, rss = gnu_time.read(f"{work}/time.txt")
pages = json.load(open(f"{work}/diag.json"))["hPaginationDiagnostics"]["nPages"]
print(f"{variant:<6} {out:<5} {run:>4} {wall:>8.2f} {rss:>8.1f} {pages:>6}")
PY
        done
    done
done
logos=$(pdfimages -list "$work/logo/out.pdf" | awk 'NR > 2 && $4 == 600 && $5 == 200 {print $11}' | sort -u | wc -l)
pages_with_logo=$(pdfimages -list "$work/logo/out.pdf" | awk 'NR > 2 && $4 == 600 && $5 == 200' | wc -l)
echo "PDF: the logo is shown on $pages_with_logo pages by $logos image object(s)"
python3 - "$work/results.txt" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
for out in ("json", "pdf"):
    med = {v: (statistics.median(float(r[3]) for r in rows if r[0] == v and r[1] == out),
               statistics.median(float(r[4]) for r in rows if r[0] == v and r[1] == out)) for v in ("plain", "logo")}
    (tp, mp), (tl, ml) = med["plain"], med["logo"]
    print(f"{out}: median {tp:.2f} s / {mp:.0f} MB without, {tl:.2f} s / {ml:.0f} MB with the logo: "
          f"{tl / tp:.2f}x the time, {ml - mp:+.1f} MB")
PY
[ "$logos" -eq 1 ] || { echo "logo-report: the logo is embedded $logos times"; exit 1; }
