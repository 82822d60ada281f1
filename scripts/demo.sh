#!/usr/bin/env bash
# The main job: builds everything and runs the demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${QM_BUILD_ROOT:-$root/build}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$out/default"
if [ -x "$out/default/bin/qmvk-demo" ]; then
  exec "$out/default/bin/qmvk-demo" "$@"
fi
echo "built everything in $out/default"
