#!/usr/bin/env bash
# Installs what is missing, builds, and starts cartulo-mcp with the arguments given
# (--db <path>, --vault <id>). On a machine with no Cartulo database at all (no --db and
# nothing at the default location) it starts on a demo vault under build/ instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >&2

# cartulo-mcp's own rules: the first "--db" that has a value after it names the database;
# --help and --version, except as another option's value, are answered without one.
db_given=false
info=false
prev=
for arg in "$@"; do
  case $prev in
    --db) db_given=true ;;
    --vault | --model | --onnxruntime | --http | --token-file | --allow-origin) ;;
    *) case $arg in --help | --version) info=true ;; esac ;;
  esac
  prev=$arg
done
default_db="${HOME-/tmp}/Library/Application Support/com.tallowmere.cartulo/vaults/default/cartulo.db"

if $db_given || $info || [ -e "$default_db" ]; then
  cmake --build build --target cartulo-mcp >&2
  exec build/cartulo-mcp "$@"
fi

demo=$PWD/build/demo/cartulo.db
cmake --build build --target cartulo-mcp cartulo-demo-vault cartulo-ocr >&2
if [ ! -e "$demo" ]; then
  # The sample scans go through cartulo-ocr like the desktop application's imports do.
  samples=build/demo/samples
  scripts/make-demo-samples.py "$samples"
  pages=()
  for pair in d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a01=northwind-invoice-2024-11.pdf \
              d0c1a2b3-c4d5-4e6f-8a9b-0c1d2e3f4a03=dentist-receipt.png; do
    build/cartulo-ocr "$samples/${pair#*=}" > "$samples/${pair#*=}.json"
    pages+=("${pair%%=*}=$samples/${pair#*=}.json")
  done
  build/mcp/cartulo-demo-vault "$demo" "${pages[@]}" >&2
fi
echo "run.sh: no Cartulo database at $default_db, so this is a demo vault: $demo" >&2
echo "run.sh: to serve your own vault instead, run: scripts/run.sh --db /path/to/cartulo.db" >&2
exec build/cartulo-mcp --db "$demo" "$@"
