#!/usr/bin/env bash
# Runs a command on an Xvfb display of its own (800 x 600, reached through its abstract socket
# only; DISPLAY names it) and ends the server afterwards; the command's status is the result.
# The server never resets (-noreset): a reset when its last client goes refuses the connection
# that comes next, as the pad's window's does after a window closed.
# A missing Xvfb, xdotool or xwd fails: the suites that need a display are promised.
set -u -o pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 <command> [arguments...]" >&2
    exit 2
fi
for tool in Xvfb xdotool xwd; do
    command -v "$tool" >/dev/null || { echo "with_xvfb: $tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
Xvfb -displayfd 3 -nolisten tcp -nolisten unix -nolock -noreset -screen 0 800x600x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
number=$(head -n 1 "$work/display" 2>/dev/null)
[ -n "$number" ] || { echo "with_xvfb: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$number" "$@"
