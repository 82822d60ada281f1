#!/usr/bin/env bash
# The main job: builds everything (registering the stand-in components in
# the build's own registry, <build>/default/registry) and runs the Java
# demo with that registry: a text hashed through the whole road, Java to the
# apartment thread's COM peer and back. Arguments go to the demo (the text
# to hash).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${QM_BUILD_ROOT:-$root/build}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$out/default"
lib=$out/default/lib
# The registry the build registered into (QM_REGISTRY_ROOT in its cache).
QM_REGISTRY_ROOT=$(sed -n 's/^QM_REGISTRY_ROOT:PATH=//p' "$out/default/CMakeCache.txt")
export QM_REGISTRY_ROOT
exec java -Djava.library.path="$lib" -cp "$lib/qmvk.jar:$lib/qmvk-examples.jar" HashDemo "$@"
