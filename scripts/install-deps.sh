#!/usr/bin/env bash
# Installs the Debian packages that the build, tests and benchmarks need; with "run",
# only what building the library and qvreport needs (the demo's first run).
# Only missing packages are installed; the package lists are refreshed only
# when something is missing. Any failure stops the script with a message.
set -euo pipefail

# The library, qvreport and the fonts the demo draws with.
packages=(
  cmake g++ make pkg-config
  rapidjson-dev
  libcli11-dev
  libcairo2-dev libpango1.0-dev libharfbuzz-dev libfreetype-dev libjpeg-dev libdeflate-dev
  libjemalloc-dev
  fonts-liberation fonts-dejavu-core
)
if [ "${1:-all}" != run ]; then
  packages+=(
    libgtest-dev libgmock-dev
    libbenchmark-dev
    libzxing-dev          # an independent reader of the barcodes the tests draw
    poppler-utils         # pdftotext, pdftoppm: the PDFs read back
    qpdf mupdf-tools      # two more independent PDF readers
    python3-qrcode        # an independent QR Code encoder the symbols are compared with
    python3-reportlab     # the benchmarks' peer
    python3-jsonschema    # a JSON Schema validator the template schema is checked with
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
    echo "install-deps: need root (or sudo) to install: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
if ! $sudo apt-get update -q; then
  echo "install-deps: apt-get update failed" >&2
  exit 1
fi
if ! $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  echo "install-deps: failed to install: ${missing[*]}" >&2
  exit 1
fi
