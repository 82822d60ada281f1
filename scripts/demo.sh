#!/usr/bin/env bash
# The main job: builds everything (registering the stand-in components in
# the build's own registry, <build>/default/registry) and runs the wizard
# demo with that registry: a document signed on the virtual pad while a
# thread waits in processEvents, by a person in the pad's window when
# DISPLAY names a display, else from InkML pen input (strokes in a signature
# box, then a tap on OK); the signature verified against the document's hash
# and key, and the pad's screens and the signature written as PNG files in
# <build>/default/out/wizard. Arguments go to the demo: `--window` or
# `--inkml` to choose (without either: the window when a display exists),
# an output folder, then an InkML file of pen input in pad pixels.
# `demo.sh wizard [...]` names the same demo.
# `demo.sh signature [folder [inkml]]` runs the signature demo (a capture
# rendered to PNG, BMP and JPEG in <build>/default/out); `demo.sh hash [text]`
# the hash demo.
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
if [ "${1:-}" = signature ]; then
  shift
  if [ $# -eq 0 ]; then
    set -- "$out/default/out"
  fi
  exec "${java[@]}" SignatureDemo "$@"
fi
if [ "${1:-}" = wizard ]; then
  shift
fi
flag=()
if [ "${1:-}" = --window ] || [ "${1:-}" = --inkml ]; then
  flag=("$1")
  shift
fi
if [ $# -eq 0 ]; then
  set -- "$out/default/out/wizard"
fi
exec "${java[@]}" WizardDemo "${flag[@]}" "$@"
