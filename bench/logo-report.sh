#!/usr/bin/env bash
# The reference table report (bench/table_report.py) of about 2,000 pages, without a logo
# and with one on every page (600x200 PNGs read from their file: a flat one of a few KB and
# a heavy one of about 140 KB), to the document (JSON) and to PDF, runs alternating. Prints wall seconds and peak RSS of each run, the
# medians, the ratios and the extra memory, and checks that the PDF embeds the logo once.
# Usage: bench/logo-report.sh [QVREPORT]   (default build/release/qvreport)
#        RECORDS=94000 RUNS=3 bench/logo-report.sh
set -euo pipefail
bench_name=logo-report
source "$(dirname "$(realpath "$0")")/setup.sh"
records=${RECORDS:-94000}
runs=${RUNS:-3}
mkdir -p "$work/plain" "$work/flat" "$work/heavy"
python3 - "$work/flat/logo.png" "$work/heavy/logo.png" <<'PY'
import struct, sys, zlib
# Two 600x200 logos: one of flat colour areas as most logos are (a few KB), one of
# gradients all over that compresses badly (about 140 KB), the heavy case.
def png(path, pixel):
    w, h = 600, 200
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows += bytes(pixel(x, y))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    open(path, "wb").write(data)
def flat(x, y):
    if 40 < x < 200 and 30 < y < 170: return (0, 105, 120)
    if 230 < x < 580 and 60 < y < 90: return (20 + x * 200 // 600, 90 + y // 4, 150)
    if 230 < x < 480 and 110 < y < 140: return (120, 170, 180)
    return (255, 255, 255)
def heavy(x, y):
    inside = 40 < x < 200 and 30 < y < 170
    return (20 + x * 200 // 600, 90 + (y * 7 + x) % 60, 140 if inside else 230)
png(sys.argv[1], flat)
png(sys.argv[2], heavy)
PY
python3 "$bench/table_report.py" "$work/plain" "$records"
for logo in flat heavy; do python3 "$bench/table_report.py" "$work/$logo" "$records" "$work/$logo/logo.png"; done
echo "logos: flat $(stat -c %s "$work/flat/logo.png") bytes, heavy $(stat -c %s "$work/heavy/logo.png") bytes; records: $records"
printf '%-6s %-5s %4s %8s %8s %6s\n' variant out run "wall s" "RSS MB" pages
for i in $(seq "$runs"); do
    for out in json pdf; do
        for variant in plain flat heavy; do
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
logos=0
for logo in flat heavy; do
    objects=$(pdfimages -list "$work/$logo/out.pdf" | awk 'NR > 2 && $4 == 600 && $5 == 200 {print $11}' | sort -u | wc -l)
    shown=$(pdfimages -list "$work/$logo/out.pdf" | awk 'NR > 2 && $4 == 600 && $5 == 200' | wc -l)
    echo "PDF ($logo): the logo is shown on $shown pages by $objects image object(s)"
    [ "$objects" -eq 1 ] || logos=$objects
done
python3 - "$work/results.txt" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
for out in ("json", "pdf"):
    med = {v: (statistics.median(float(r[3]) for r in rows if r[0] == v and r[1] == out),
               statistics.median(float(r[4]) for r in rows if r[0] == v and r[1] == out))
           for v in ("plain", "flat", "heavy")}
    tp, mp = med["plain"]
    for logo in ("flat", "heavy"):
        tl, ml = med[logo]
        print(f"{out}: median {tp:.2f} s / {mp:.0f} MB without, {tl:.2f} s / {ml:.0f} MB with the {logo} logo: "
              f"{tl / tp:.2f}x the time, {ml - mp:+.1f} MB")
PY
[ "$logos" -eq 0 ] || { echo "logo-report: a logo is embedded $logos times"; exit 1; }
