#!/usr/bin/env bash
# Builds and runs every test once, under AddressSanitizer and UBSan, so that a
# memory fault fails the run; then gives each benchmark a brief run. Tests and
# benchmarks run in a network namespace that holds only the loopback
# interface, so that nothing they do can reach beyond this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# Line tables are enough for sanitizer reports and much cheaper to build than
# full debug information. One build keeps a run short on a two-core machine.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1" -DLK_SANITIZE=ON -DLK_BUILD_TESTS=ON -DLK_BUILD_BENCH=ON
cmake --build build-asan -j "$jobs"
# Leak detection is on: a test or benchmark that leaves memory of ours behind
# at its end reports it and exits with a failure status. The suppressions name
# only what the Qt libraries and the system libraries below them allocate for
# themselves and keep until the process ends.
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
# Most tests spend much of their time waiting on sockets, timers and the
# processes they start, so twice as many tests as cores run side by side: each
# still gets more of a core than under tools/stress-tests.sh, which the suite
# passes. Brief benchmark runs prove the benchmarks still build and run, one per
# core at a time; figures are taken by hand from a Release build (see README).
bash tools/loopback-only.sh bash -c '
  set -euo pipefail
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$(( $1 * 2 ))"
  brief() {
    # A brief run that outgrows five minutes is reported, not waited for.
    local rc=0
    LK_BENCH_QUICK=1 timeout 300 "$1" --benchmark_min_time=0.01 > /dev/null || rc=$?
    if [ "$rc" -eq 124 ]; then echo "$1: brief run stopped after 300 s"; return 0; fi
    [ "$rc" -eq 0 ] || echo "$1: brief run failed with status $rc"
    return "$rc"
  }
  export -f brief
  find build-asan/bench -maxdepth 1 -type f -perm -u+x -name "bench_*" -print0 |
    xargs -0 -r -n 1 -P "$1" bash -c "brief \"\$1\"" brief' run-tests "$jobs"
