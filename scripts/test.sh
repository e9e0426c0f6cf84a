#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once as built for use,
# once more under AddressSanitizer and UndefinedBehaviorSanitizer; then fuzzes the session's
# line and argument decoding, and the OCR tool's BMP decoder, each for a bounded time,
# starting from the committed seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCARTULO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE no-sanitize

cmake -S . -B build-fuzz -G Ninja -DCARTULO_FUZZ=ON -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19
cmake --build build-fuzz -j "$jobs" --target session_fuzz rle_bmp_fuzz
mkdir -p build-fuzz/corpus build-fuzz/rle_bmp_corpus  # new inputs land here, never among the seeds
build-fuzz/tests/session_fuzz -max_total_time="${CARTULO_FUZZ_SECONDS:-45}" -close_fd_mask=2 \
  -dict=tests/fuzz/session.dict build-fuzz/corpus tests/fuzz/seeds
build-fuzz/tests/rle_bmp_fuzz -max_total_time="${CARTULO_FUZZ_SECONDS:-45}" build-fuzz/rle_bmp_corpus tests/fuzz/rle_bmp_seeds
