#!/usr/bin/env bash
# Runs the whole suite of an existing build several times in a row, pinned to
# two cores with a CPU load running beside it, and prints each test that failed
# with the number of rounds it failed in. A test that rests on a real-time
# margin fails here sooner or later. For people, not for CI.
#
#   bash tools/stress-tests.sh [rounds] [build folder]     (defaults: 3, build-asan)
#
# LK_STRESS_CORES picks the cores (default 0,1), LK_STRESS_WORKERS the number
# of load workers (default 4). The suite runs inside a loopback-only network
# namespace, as tools/run-tests.sh runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
build=${2:-build-asan}
cores=${LK_STRESS_CORES:-0,1}
workers=${LK_STRESS_WORKERS:-4}

if ! [[ "$rounds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [rounds] [build folder]" >&2
  exit 2
fi
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "$build holds no build with tests; build it first (tools/run-tests.sh builds build-asan)" >&2
  exit 2
fi
bash tools/deps.sh stress-ng

export QT_QPA_PLATFORM=offscreen
# Leaks fail a test here as in tools/run-tests.sh.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}
logs=$(mktemp -d)
load_pid=
finish() {
  if [ -n "$load_pid" ]; then kill "$load_pid" 2>/dev/null || true; wait "$load_pid" 2>/dev/null || true; fi
  rm -rf "$logs"
}
trap finish EXIT

# The load shares the two cores with the suite.
taskset -c "$cores" stress-ng --cpu "$workers" --timeout 0 --quiet &
load_pid=$!

declare -A failures=()
for round in $(seq 1 "$rounds"); do
  log="$logs/round-$round.log"
  echo "Round $round of $rounds"
  status=0
  taskset -c "$cores" bash tools/loopback-only.sh \
    ctest --test-dir "$build" --output-on-failure --no-tests=error -j 2 > "$log" 2>&1 || status=$?
  tail -n 3 "$log"
  if [ "$status" -ne 0 ]; then
    # ctest's summary lists each failed test as "  <n> - <name> (<reason>)".
    while read -r name; do
      failures[$name]=$(( ${failures[$name]:-0} + 1 ))
    done < <(sed -n 's/^[[:space:]]*[0-9]\+ - \([^ ]*\) (.*/\1/p' "$log")
    cp "$log" "$build/stress-round-$round.log"
    echo "  the whole output is in $build/stress-round-$round.log"
  fi
done

if [ ${#failures[@]} -eq 0 ]; then
  echo "No failure in $rounds rounds."
  exit 0
fi
echo "Failures in $rounds rounds:"
for name in "${!failures[@]}"; do
  printf '  %-45s %d\n' "$name" "${failures[$name]}"
done | sort
exit 1
