#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need, and
# any named on the command line, when any is missing.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config
  qtbase5-dev qtbase5-private-dev qtbase5-dev-tools qttools5-dev-tools qtmultimedia5-dev libqt5multimedia5-plugins
  libminiupnpc-dev libnatpmp-dev libabsl-dev zlib1g-dev libbenchmark-dev clang
  xvfb xauth iproute2 "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
