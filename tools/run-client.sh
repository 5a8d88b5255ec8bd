#!/usr/bin/env bash
# Builds the client and starts it (under a virtual display when no display is set).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
# The same configuration as the test script, so the two never reconfigure each other.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" -DLK_BUILD_TESTS=ON -DLK_BUILD_BENCH=ON -DLK_SANITIZE=OFF
cmake --build build -j "$(nproc)" --target LarkspurQt
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a ./build/LarkspurQt "$@"
fi
exec ./build/LarkspurQt "$@"
