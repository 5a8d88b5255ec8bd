#!/usr/bin/env bash
# Builds the client and starts it (under a virtual display when no display is set).
#
# With --loopback first, the client runs in a network namespace that holds
# only the loopback interface, with the central server and the web site at
# 127.0.0.1 unless LARKSPUR_SERVER_HOST and LK_WEB_URL name other stand-ins
# on this machine: a trial by hand that sends nothing beyond 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."
loopback=
if [ "${1:-}" = "--loopback" ]; then
  loopback=1
  shift
fi
bash tools/deps.sh
# The same configuration as the test script, so the two never reconfigure each other.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" -DLK_BUILD_TESTS=ON -DLK_BUILD_BENCH=ON -DLK_SANITIZE=OFF
cmake --build build -j "$(nproc)" --target LarkspurQt
run=(./build/LarkspurQt "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  run=(xvfb-run -a "${run[@]}")
fi
if [ -n "$loopback" ]; then
  export LARKSPUR_SERVER_HOST="${LARKSPUR_SERVER_HOST:-127.0.0.1}"
  export LK_WEB_URL="${LK_WEB_URL:-http://127.0.0.1/}"
  exec bash tools/loopback-only.sh "${run[@]}"
fi
exec "${run[@]}"
