#!/usr/bin/env bash
# The README's run command on a machine without any Cartulo database, with standard input
# closed: it must build the demo vault under build/ and start cartulo-mcp on it, touching
# nothing in the user's home. Usage: first_run_test.sh <repository> <dependency prefix>
set -euo pipefail
repo=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

status=0
HOME=$home CARTULO_DEPS=$2 "$repo/scripts/run.sh" </dev/null >"$home/out" 2>"$home/err" || status=$?
fail() { echo "first run: $*" >&2; cat "$home/err" >&2; exit 1; }

demo=$repo/build/demo/cartulo.db
grep -qxF "run.sh: no Cartulo database at $home/Library/Application Support/com.tallowmere.cartulo/vaults/default/cartulo.db, so this is a demo vault: $demo" "$home/err" || fail "no demo vault line"
grep -qxF "Database: $demo" "$home/err" || fail "not started on the demo vault"
grep -qxF "Default vault: default" "$home/err" || fail "start-up did not reach the default vault"
# Input closed before the handshake: the session's failure, after a complete start-up.
grep -qxF "Error: the input ended before the handshake completed" "$home/err" || fail "no session"
[ "$status" -eq 1 ] || fail "exit status $status"
[ ! -s "$home/out" ] || fail "standard output is not empty"
[ ! -e "$home/Library" ] || fail "wrote into the home folder"
# The two sample scans went through cartulo-ocr: three pages in all.
pages=$(sqlite3 "$demo" "SELECT COUNT(*) FROM document_pages WHERE ocr_text <> ''")
[ "$pages" -ge 3 ] || fail "$pages recognised pages in the demo vault"
echo "first run: the demo vault came up"
