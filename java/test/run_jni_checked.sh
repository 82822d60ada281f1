#!/usr/bin/env bash
# Runs a command that starts a Java VM (normally with -Xcheck:jni) and fails when the command
# exits non-zero or when its output reports a misuse of JNI or any other warning of the VM
# (native access not enabled, an unknown module named to an option). -Xcheck:jni only warns
# about most misuses and lets the program go on, so the exit status alone would hide them.
set -u -o pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 <command> [arguments...]" >&2
    exit 2
fi

output=$(mktemp)
trap 'rm -f "$output"' EXIT

"$@" 2>&1 | tee "$output"
status=$?

if [ "$status" -ne 0 ]; then
    echo "run_jni_checked: the command exited with status $status" >&2
    exit "$status"
fi
jni_problems='WARNING in native method|WARNING: JNI|JNI warning|FATAL ERROR in native method'
if grep -q -i -E "$jni_problems" "$output"; then
    echo "run_jni_checked: the Java VM reported JNI problems:" >&2
    grep -i -E "$jni_problems" "$output" >&2
    exit 1
fi
vm_warnings='^WARNING: |^(OpenJDK|Java HotSpot)(\(TM\))? .*VM warning:'
if grep -q -E "$vm_warnings" "$output"; then
    echo "run_jni_checked: the Java VM warned:" >&2
    grep -E "$vm_warnings" "$output" >&2
    exit 1
fi
