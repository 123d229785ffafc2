#!/usr/bin/env bash
# The demo of `make run`: shows the command line and what the engine reads from examples/.
set -euo pipefail
build=${1:-build/release}
out=${2:-build/demo}
mkdir -p "$out"
qvreport="$build/qvreport"

"$qvreport" --version
echo
echo "JSON round trip of examples/invoice/data.json (key order and decimals kept):"
"$qvreport" json --pretty examples/invoice/data.json | tee "$out/invoice-data.json"
echo
echo "Written to $out/invoice-data.json"
