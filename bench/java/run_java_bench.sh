#!/usr/bin/env bash
# Runs the Java benchmark of the library in a registry of its own:
#   run_java_bench.sh <build folder> [rounds]
# (the build's qmvk_java_bench target does this).
set -eu
build=$1
shift
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
exec "$source_dir/tests/library/support/run_sandboxed.sh" "$build/tests/library/registry-template" \
    java -Djava.library.path="$build/lib" -cp "$build/bench/java/qmvk-java-bench.jar:$build/lib/qmvk.jar" LibraryBench "$@"
