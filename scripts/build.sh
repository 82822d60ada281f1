#!/usr/bin/env bash
# Configures and builds one flavour of the tree: build.sh <dir> [cmake args...]
# QM_JOBS caps the parallel jobs (default: every processor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" --parallel "${QM_JOBS:-$(nproc)}"
