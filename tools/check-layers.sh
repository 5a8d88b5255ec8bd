#!/usr/bin/env bash
# Fails when a lower layer reaches up: a file of store/, ui_services/ or an
# engine folder that includes a header of app/ or views/ (by its path, through
# "../", or as the generated header of a form that lives there), or that names
# the window's or the application's class; or a file of one of those folders
# that includes a header of a folder above it in the order
# store <- ui_services <- server <- peers <- shares <- transfers.
# The window is reached through ApplicationHost or a signal that the window
# connects; a higher room through an interface or a signal.
# Usage: tools/check-layers.sh [repository root]
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"
lower=(store ui_services server peers shares transfers)
status=0
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]'
if grep -rnE --include='*.cpp' --include='*.h' "$include"'([^">]*/)?(app|views)/' "${lower[@]}"; then
  echo "A lower layer includes a header of app/ or views/ (above)."
  status=1
fi
forms=$(find app views -name '*.ui' -printf '%f\n' 2>/dev/null | sed 's/\.ui$//' | sort -u | paste -sd '|' -)
if [ -n "$forms" ] && grep -rnE --include='*.cpp' --include='*.h' "$include"'ui_('"$forms"')\.h[">]' "${lower[@]}"; then
  echo "A lower layer includes the form of a window or view (above)."
  status=1
fi
# Nor may it name the window's or the application's class, as a declaration
# of its own would let it reach them without any include.
if grep -rnwE --include='*.cpp' --include='*.h' 'MainWindow|mainWindow|Application' "${lower[@]}"; then
  echo "A lower layer names the window or the application class (above)."
  status=1
fi
# Each room of the engine includes only the rooms below it.
for ((low = 0; low < ${#lower[@]}; ++low)); do
  for ((high = low + 1; high < ${#lower[@]}; ++high)); do
    if grep -rnE --include='*.cpp' --include='*.h' "$include"'([^">]*/)?'"${lower[high]}"'/' "${lower[low]}"; then
      echo "${lower[low]}/ includes a header of ${lower[high]}/, a room above it (above)."
      status=1
    fi
  done
done
if [ "$status" -eq 0 ]; then
  echo "No lower layer reaches into app/ or views/, nor into a room above it."
fi
exit "$status"
