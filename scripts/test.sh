#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once as built for use; then
# the Debian package, installed with apt into a clean Debian 12 root; once more under
# AddressSanitizer and UndefinedBehaviorSanitizer; then the server and store tests built with
# clang 19 and libc++ (the kind of toolchain macOS has), instrumented for fuzzing, and fuzz runs
# of the session's line and argument decoding and of the OCR tool's BMP decoder, each for a
# bounded time, from the committed seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

package=$(scripts/package.sh | tail -n 1)
tests/package/clean_root_test.sh "$package" "${CARTULO_DEPS:-$HOME/.cache/cartulo-deps}"

cmake -S . -B build-sanitize -G Ninja -DCARTULO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE no-sanitize

cmake -S . -B build-fuzz -G Ninja -DCARTULO_FUZZ=ON -DCARTULO_LIBCXX=ON -DCARTULO_BUILD_OCR_TOOL=OFF \
  -DCARTULO_BUILD_BENCHMARKS=OFF -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19
cmake --build build-fuzz -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -LE no-sanitize
mkdir -p build-fuzz/corpus build-fuzz/rle_bmp_corpus  # new inputs land here, never among the seeds
build-fuzz/tests/session_fuzz -max_total_time="${CARTULO_FUZZ_SECONDS:-45}" -close_fd_mask=2 \
  -dict=tests/fuzz/session.dict build-fuzz/corpus tests/fuzz/seeds
build-fuzz/tests/rle_bmp_fuzz -max_total_time="${CARTULO_FUZZ_SECONDS:-45}" build-fuzz/rle_bmp_corpus tests/fuzz/rle_bmp_seeds
