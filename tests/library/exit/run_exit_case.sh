#!/usr/bin/env bash
# Runs a Java process that ends with peers open and checks that it ends in
# time with the status it chose, and without JNI warnings:
#   run_exit_case.sh <limit in seconds> <expected status> <command> [arguments...]
# A JVM that hangs at its end ignores SIGTERM, so the limit is enforced with
# SIGKILL.
set -u -o pipefail

limit=$1
expected=$2
shift 2

output=$(mktemp)
trap 'rm -f "$output"' EXIT

timeout --signal=KILL "$limit" "$@" >"$output" 2>&1
status=$?
cat "$output"

if [ "$status" -eq 137 ]; then
    echo "run_exit_case: the process did not end within ${limit} s and was killed" >&2
    exit 1
fi
if [ "$status" -ne "$expected" ]; then
    echo "run_exit_case: the process ended with status $status, not $expected" >&2
    exit 1
fi
# The library notes in the debugger output when it had to give up waiting
# for one of its threads at the end.
if [ -n "${QM_DEBUG_OUTPUT:-}" ] && grep -q "did not stop in time" "$QM_DEBUG_OUTPUT" 2>/dev/null; then
    grep "did not stop in time" "$QM_DEBUG_OUTPUT" >&2
    echo "run_exit_case: a thread of the library did not stop at the end of the process" >&2
    exit 1
fi
if grep -q -i -E 'WARNING in native method|WARNING: JNI|JNI warning|FATAL ERROR in native method' "$output"; then
    echo "run_exit_case: the Java VM reported JNI problems" >&2
    exit 1
fi
