#!/usr/bin/env bash
# The main job: builds everything (registering the stand-in components in
# the build's own registry, <build>/default/registry) and runs the signature
# demo with that registry: a signature captured from InkML pen input, bound
# to the hash of a document and sealed with a key, verified, and rendered to
# PNG, BMP and JPEG files in <build>/default/out. Arguments go to the demo
# (an output folder, then an InkML file to capture from);
# `demo.sh hash [text]` runs the hash demo instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${QM_BUILD_ROOT:-$root/build}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$out/default"
lib=$out/default/lib
# The registry the build registered into (QM_REGISTRY_ROOT in its cache).
QM_REGISTRY_ROOT=$(sed -n 's/^QM_REGISTRY_ROOT:PATH=//p' "$out/default/CMakeCache.txt")
export QM_REGISTRY_ROOT
java=(java -Djava.library.path="$lib" -cp "$lib/qmvk.jar:$lib/qmvk-examples.jar")
if [ "${1:-}" = hash ]; then
  shift
  exec "${java[@]}" HashDemo "$@"
fi
if [ $# -eq 0 ]; then
  set -- "$out/default/out"
fi
exec "${java[@]}" SignatureDemo "$@"
