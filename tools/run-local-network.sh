#!/usr/bin/env bash
# Builds the client and the fake central server, then starts the server and
# two clients, "alice" and "bob", on this machine, all in one network
# namespace that holds only the loopback interface: a trial of the main road
# by hand (log in, share, search, browse, download) that sends nothing beyond
# 127.0.0.1. The clients run under a virtual display when no display is set.
#
#   bash tools/run-local-network.sh [FOLDER]
#
# FOLDER (default /tmp/larkspur-trial) holds the two home folders, alice/ and
# bob/; a client asks for its user name on its first start (any password is
# accepted). Closing both clients ends the server.
set -euo pipefail
cd "$(dirname "$0")/.."
trial="${1:-/tmp/larkspur-trial}"
bash tools/deps.sh
# The same configuration as tools/run-client.sh, so the two never reconfigure each other.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" -DLK_BUILD_TESTS=ON -DLK_BUILD_BENCH=ON -DLK_SANITIZE=OFF
cmake --build build -j "$(nproc)" --target LarkspurQt LarkspurFakeServer
mkdir -p "$trial/alice" "$trial/bob"
display=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  display=(xvfb-run -a)
fi
export LARKSPUR_SERVER_HOST=127.0.0.1:2242
export LK_WEB_URL=http://127.0.0.1:1/
exec bash tools/loopback-only.sh bash -c '
  trial="$1"; shift
  build/tests/LarkspurFakeServer 2242 & server=$!
  HOME="$trial/alice" "$@" build/LarkspurQt & alice=$!
  HOME="$trial/bob" "$@" build/LarkspurQt & bob=$!
  wait "$alice" "$bob" || true
  kill "$server"' local-network "$trial" "${display[@]}"
