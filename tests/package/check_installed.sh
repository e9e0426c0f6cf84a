#!/bin/sh
# Run inside a clean root where the package was installed, as an unprivileged user: both
# programs answer --version, cartulo-mcp serves a short session on a fresh database and loads
# an embedding model with its own copy of ONNX Runtime, and cartulo-ocr reads a PDF.
# Usage: check_installed.sh <folder holding invoice.pdf and model/>
set -eu
in=$1
cd "$HOME"
fail() { echo "installed package: $*" >&2; exit 1; }

[ "$(cartulo-mcp --version)" = "cartulo-mcp $(dpkg-query -W -f='${Version}' cartulo-tools)" ] || fail "cartulo-mcp --version"
cartulo-ocr --version | grep -qx 'cartulo-ocr [0-9.]*' || fail "cartulo-ocr --version"
cartulo-mcp --help | grep -q '^Usage: cartulo-mcp' || fail "cartulo-mcp --help"
[ -s /usr/share/cartulo-tools/translations.tsv ] || fail "no table of translations beside the programs"

# An empty file is an empty database: the server migrates it. The input stays open until the
# answer to the last call is out (answers in flight are dropped when the input ends).
: > cartulo.db
{
  echo '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"sh","version":"1"}}}'
  echo '{"jsonrpc":"2.0","method":"notifications/initialized"}'
  echo '{"jsonrpc":"2.0","id":2,"method":"tools/list"}'
  echo '{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"list_tags","arguments":{}}}'
  i=0
  while [ $i -lt 100 ] && ! grep -q '"id":3' out.json 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
} | cartulo-mcp --db cartulo.db --model "$in/model" > out.json 2> err.txt || { cat err.txt >&2; fail "cartulo-mcp failed"; }
grep -qx "Embedding model: $in/model" err.txt || { cat err.txt >&2; fail "no model loaded"; }
[ "$(grep -o '"inputSchema"' out.json | wc -l)" -eq 23 ] || { cat out.json >&2; fail "tools/list has not 23 tools"; }
grep -q '"id":3,"result":{"content":\[{"type":"text","text":"No tags found."}\],"isError":false}' out.json \
  || { cat out.json >&2; fail "list_tags"; }

cartulo-ocr "$in/invoice.pdf" > ocr.json || { cat ocr.json >&2; fail "cartulo-ocr failed"; }
grep -q '"pageNumber":2,"text":"Total due EUR 142.37' ocr.json || { cat ocr.json >&2; fail "cartulo-ocr did not read the invoice"; }
echo "installed package: cartulo-mcp $(cartulo-mcp --version | cut -d' ' -f2) served tools/list and list_tags; cartulo-ocr read 2 pages"
