#!/usr/bin/env bash
# Installs what is missing, builds, and starts cartulo-mcp with the arguments given
# (--db <path>, --vault <id>). On a machine with no Cartulo database at all (no --db and
# nothing at the default location) it starts on a demo vault under build/ instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >&2

# cartulo-mcp's own rule: the first "--db" that has a value after it names the database.
db_given=false
prev=
for arg in "$@"; do
  if [ "$prev" = --db ]; then db_given=true; break; fi
  prev=$arg
done
default_db="${HOME-/tmp}/Library/Application Support/com.tallowmere.cartulo/vaults/default/cartulo.db"

if $db_given || [ -e "$default_db" ]; then
  cmake --build build --target cartulo-mcp >&2
  exec build/cartulo-mcp "$@"
fi

demo=$PWD/build/demo/cartulo.db
cmake --build build --target cartulo-mcp cartulo-demo-vault >&2
[ -e "$demo" ] || build/mcp/cartulo-demo-vault "$demo" >&2
echo "run.sh: no Cartulo database at $default_db, so this is a demo vault: $demo" >&2
echo "run.sh: to serve your own vault instead, run: scripts/run.sh --db /path/to/cartulo.db" >&2
exec build/cartulo-mcp --db "$demo" "$@"
