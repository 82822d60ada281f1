#!/usr/bin/env bash
# Runs every test suite from a fresh machine: installs what is missing,
# builds the normal, AddressSanitizer+UndefinedBehaviorSanitizer and
# ThreadSanitizer flavours, and runs the suites each flavour is for.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${QM_BUILD_ROOT:-$root/build}
jobs=$(nproc)
"$root/scripts/setup.sh"

# Each flavour registers its components in a registry of its own, never
# the user's, and its tests use that registry.
export QM_REGISTRY_ROOT=$out/default/registry
"$root/scripts/build.sh" "$out/default"
(cd "$out/default" && ctest --output-on-failure -j "$jobs" -LE wine)
(cd "$out/default" && ctest --output-on-failure -L wine)

export QM_REGISTRY_ROOT=$out/asan/registry
"$root/scripts/build.sh" "$out/asan" -DQM_SANITIZE=address -DQM_BUILD_BENCH=OFF
(cd "$out/asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$jobs" -L native -LE soak)

export QM_REGISTRY_ROOT=$out/tsan/registry
"$root/scripts/build.sh" "$out/tsan" -DQM_SANITIZE=thread -DQM_BUILD_BENCH=OFF
(cd "$out/tsan" && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --output-on-failure -j "$jobs" -L threaded -LE soak)
echo "all suites passed"
