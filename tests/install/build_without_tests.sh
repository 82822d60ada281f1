#!/usr/bin/env bash
# build_without_tests.sh <source> <build folder> <generator> <build type> <c compiler> <c++ compiler> <jobs>
# (QM_JOBS, when set, caps the jobs instead.)
# Configures and builds the product alone (BUILD_TESTING=OFF) and checks that
# nothing of googletest, JUnit or Google Benchmark was looked for.
set -euo pipefail
src=$1 build=$2 generator=$3 type=$4 cc=$5 cxx=$6 jobs=${QM_JOBS:-$7}
cmake -S "$src" -B "$build" -G "$generator" -DCMAKE_BUILD_TYPE="$type" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DBUILD_TESTING=OFF -DQM_WINE_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$jobs" >/dev/null
status=0
for entry in GTest_DIR GTEST_INCLUDE_DIR benchmark_DIR QMVK_JUNIT_JAR; do
  if grep -q "^$entry:" "$build/CMakeCache.txt"; then
    echo "build_without_tests: the build without tests looked for $entry" >&2
    status=1
  fi
done
if [ -e "$build/CTestTestfile.cmake" ] && grep -q '^add_test\|^subdirs' "$build/CTestTestfile.cmake"; then
  echo "build_without_tests: the build without tests defines tests" >&2
  status=1
fi
exit $status
