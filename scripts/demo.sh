#!/usr/bin/env bash
# The main job: builds everything (registering the stand-in components in
# the user's registry, or in $QM_REGISTRY_ROOT) and runs the Java demo:
# a text hashed through the whole road, Java to the apartment thread's
# COM peer and back. Arguments go to the demo (the text to hash).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${QM_BUILD_ROOT:-$root/build}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$out/default"
lib=$out/default/lib
exec java -Djava.library.path="$lib" -cp "$lib/qmvk.jar:$lib/qmvk-examples.jar" HashDemo "$@"
