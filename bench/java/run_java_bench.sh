#!/usr/bin/env bash
# Runs the Java benchmarks of the library, each in a registry of its own:
#   run_java_bench.sh <build folder> [rounds]
# (the build's qmvk_java_bench target does this). LibraryBench and
# WizardBench (its idle wait lasts QMVK_BENCH_IDLE_SECONDS, 10 by default) always;
# SigObjBench when QMVK_BENCH_HELPER names qmink_java_bench_helper (its
# samples and its C++ floor), or the build has one in bin/.
set -eu
build=$1
shift
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
helper=${QMVK_BENCH_HELPER:-$build/bin/qmink_java_bench_helper}
run() {
    "$source_dir/tests/library/support/run_sandboxed.sh" "$build/tests/library/registry-template" \
        java -Djava.library.path="$build/lib" -cp "$build/bench/java/qmvk-java-bench.jar:$build/lib/qmvk.jar" "$@"
}
run LibraryBench "$@"
run WizardBench "${1:-15}" "${QMVK_BENCH_IDLE_SECONDS:-10}"
if [ -x "$helper" ]; then
    run SigObjBench "$helper" "$@"
else
    echo "run_java_bench.sh: no qmink_java_bench_helper, SigObjBench not run" >&2
fi
