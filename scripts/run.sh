#!/usr/bin/env bash
# Installs what is missing, builds, and starts cartulo-mcp with the arguments given
# (--db <path>, --vault <id>).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >&2
cmake --build build --target cartulo-mcp >&2
exec build/cartulo-mcp "$@"
