#!/usr/bin/env bash
# Runs a command in a network namespace of its own that holds only the
# loopback interface: whatever it sends to an address beyond 127.0.0.1 fails
# at once (no route, no name server) instead of leaving the machine.
#
#   bash tools/loopback-only.sh COMMAND [ARGUMENTS...]
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENTS...]" >&2
  exit 2
fi
export PATH="$PATH:/usr/sbin:/sbin"
inside='ip link set lo up && exec "$@"'
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --net -- sh -c "$inside" loopback-only "$@"
fi
# Without root, a user namespace of one's own may hold the network namespace.
exec unshare --map-root-user --net -- sh -c "$inside" loopback-only "$@"
