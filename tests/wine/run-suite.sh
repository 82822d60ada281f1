#!/usr/bin/env bash
# Runs one Win32 test program under Wine in the build's own Wine prefix:
# run-suite.sh <wine> <program.exe> <prefix>. Wine's menu builder is off, so
# that nothing is written to the user's desktop entries.
#
# The whole output goes to <program>.log beside the program; a pass prints
# its summary, a failure the log. A run that hangs is stopped after two
# minutes (a suite takes seconds), named by the test it was in, and run
# once more: Wine 8's RPC runtime can stall a process for good (its server
# thread ends once it waits on more than 64 pipes, and a start of its
# listener can wait for a thread that never answers). A second hang fails.
set -euo pipefail
wine=$1; exe=$2; prefix=$3
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$prefix"
log=${exe%.exe}.log

for attempt in 1 2; do
  rc=0
  timeout 120 "$wine" "$exe" >"$log" 2>&1 || rc=$?
  if [ "$rc" -ne 124 ]; then
    if [ "$rc" -eq 0 ]; then
      grep -aE '^\[ +(PASSED|SKIPPED) +\]' "$log" || tail -n 5 "$log"
    else
      cat "$log"
    fi
    exit "$rc"
  fi
  last=$(grep -aE '^\[ RUN +\]' "$log" | tail -n 1 | sed -E 's/^\[ RUN +\] //' | tr -d '\r')
  echo "run-suite: $(basename "$exe") hung under Wine in ${last:-its start-up} (attempt $attempt of 2)"
  tail -n 20 "$log"
  "${wine}server" -k 2>/dev/null || true
done
exit 124
