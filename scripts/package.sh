#!/usr/bin/env bash
# Builds the Debian package of cartulo-mcp and cartulo-ocr from the build folder of
# scripts/run.sh and scripts/test.sh: build/package/cartulo-tools_<version>_<arch>.deb (its path
# is the last line of output). Its dependencies come from the binaries (dpkg-shlibdeps), plus
# the Tesseract language data of cartulo-ocr.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >&2
cmake --build build --target cartulo-mcp cartulo-ocr >&2
rm -rf build/package
(cd build && cpack -G DEB) >&2
ls build/package/cartulo-tools_*.deb
