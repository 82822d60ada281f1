#!/usr/bin/env bash
# Runs every test suite from a fresh machine: installs what is missing,
# builds the normal, AddressSanitizer+UndefinedBehaviorSanitizer,
# ThreadSanitizer and fuzz flavours, and runs the suites each flavour is for;
# the normal flavour's Debian package is installed and removed again (needs
# root, or sudo). The flavours are those of CMakePresets.json.
# Each flavour registers its components in <flavour>/registry, the registry
# its tests use; the user's registry is never touched.
#   QM_BUILD_ROOT    where the flavours are built (default: build/)
#   QM_FUZZ_SECONDS  how long each fuzz target runs (default: 20)
#   QM_JOBS          parallel build jobs and tests (default: every processor)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${QM_BUILD_ROOT:-$root/build}
jobs=${QM_JOBS:-$(nproc)}
fuzz_seconds=${QM_FUZZ_SECONDS:-20}
"$root/scripts/setup.sh"
# A registry exported in the caller's shell must not steer the builds.
unset QM_REGISTRY_ROOT

"$root/scripts/build.sh" "$out/default"
(cd "$out/default" && ctest --output-on-failure -j "$jobs" -LE wine)
# The Win32 suites under Wine, and the MinGW-w64 build of the library. A
# missing tool is a failing test here, never a skip.
wine_log=$out/default/wine-tests.log
(cd "$out/default" && ctest --output-on-failure -L wine) | tee "$wine_log"
ran=$(grep -cE 'Test +#[0-9]+: wine\.[A-Za-z0-9_]+ .* Passed' "$wine_log" || true)
built=$(grep -cE 'Test +#[0-9]+: wine\.build .* Passed' "$wine_log" || true)
ran=$((ran - built))
if ((ran == 0)); then
  echo "test.sh: no suite ran under Wine" >&2
  exit 1
fi
echo "$ran suites ran under Wine"
# The Debian package of the default build: installed, its demo run, removed
# and purged on this machine, leaving nothing behind.
"$root/scripts/package-check.sh" "$out/default"

"$root/scripts/build.sh" "$out/asan" -DQM_SANITIZE=address -DQM_BUILD_BENCH=OFF
(cd "$out/asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$jobs" -L native -LE soak)

"$root/scripts/build.sh" "$out/tsan" -DQM_SANITIZE=thread -DQM_BUILD_BENCH=OFF
(cd "$out/tsan" && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --output-on-failure -j "$jobs" -L threaded -LE soak)

# The fuzz targets of the platform layer, built with clang and libFuzzer,
# each for QM_FUZZ_SECONDS. Two at a time: a CI machine has two cores. While
# no target's source exists the flavour only configures and builds; once one
# does, finding no fuzz test is a failure.
"$root/scripts/build.sh" "$out/fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQM_FUZZ=ON \
  -DQM_FUZZ_SECONDS="$fuzz_seconds" -DQM_BUILD_JAVA=OFF -DQM_BUILD_BENCH=OFF -DQM_WINE_TESTS=OFF
no_tests=ignore
compgen -G "$root/platform/fuzz/*.cpp" >/dev/null && no_tests=error
(cd "$out/fuzz" && ctest --output-on-failure -j 2 -L fuzz --no-tests=$no_tests)
echo "all suites passed"
