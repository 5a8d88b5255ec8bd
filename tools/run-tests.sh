#!/usr/bin/env bash
# Builds and runs every test: once as a normal build, once under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" -DLK_BUILD_TESTS=ON -DLK_BUILD_BENCH=ON -DLK_SANITIZE=OFF
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

# Brief benchmark runs prove the benchmarks still build and run; figures are taken by hand.
for b in build/bench/bench_*; do
  if [ -f "$b" ] && [ -x "$b" ]; then LK_BENCH_QUICK=1 "$b" --benchmark_min_time=0.01 > /dev/null; fi
done

# Line tables are enough for sanitizer reports and much cheaper to build than full debug information.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1" -DLK_SANITIZE=ON -DLK_BUILD_TESTS=ON -DLK_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs"
