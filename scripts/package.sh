#!/usr/bin/env bash
# Builds the Debian package of cartulo-mcp and cartulo-ocr from the build folder of
# scripts/run.sh and scripts/test.sh, build/package/cartulo-tools_<version>_<arch>.deb, and the
# MCP bundle of cartulo-mcp beside it, cartulo-tools-<version>-linux-<arch>.mcpb
# (scripts/make-bundle.sh). Their paths are the last two lines of output, the package's last.
# The package's dependencies come from the binaries (dpkg-shlibdeps), plus the Tesseract
# language data of cartulo-ocr.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >&2
cmake --build build --target cartulo-mcp cartulo-ocr >&2
rm -rf build/package
(cd build && cpack -G DEB) >&2
cmake --build build --target bundle >&2
ls build/package/cartulo-tools-*.mcpb
ls build/package/cartulo-tools_*.deb
