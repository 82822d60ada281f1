#!/usr/bin/env bash
# Runs a command with a registry and a debugger output of its own, so that
# suites running side by side never see each other's trace settings:
#   run_sandboxed.sh <registry template folder> <command> [arguments...]
# The registry is a copy of the template (the components registered, the
# trace key present). The command sees QM_REGISTRY_ROOT, QM_DEBUG_OUTPUT (a
# file in the sandbox) and QMVK_TEST_SANDBOX (the sandbox folder itself).
set -u

if [ $# -lt 2 ]; then
    echo "usage: $0 <registry template folder> <command> [arguments...]" >&2
    exit 2
fi
template=$1
shift

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/qmvk-test.XXXXXX") || exit 2
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/registry"
if [ -d "$template" ]; then
    cp -R "$template/." "$sandbox/registry/" || exit 2
fi

export QM_REGISTRY_ROOT="$sandbox/registry"
export QM_DEBUG_OUTPUT="$sandbox/debug-output.log"
export QMVK_TEST_SANDBOX="$sandbox"
"$@"
