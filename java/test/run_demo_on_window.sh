#!/usr/bin/env bash
# Runs the wizard demo on the pad's window as a person would (on the display DISPLAY names,
# see with_xvfb.sh): xdotool writes a stroke in the signature box and taps OK, the handler's
# answer ends processEvents, and the demo verifies what was signed. Its screenshot of the
# window goes to <folder>/pad_window_demo.xwd. Usage: run_demo_on_window.sh <folder>
# <command...> (the command runs the demo with --window and the folder).
set -u -o pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 <folder> <command> [arguments...]" >&2
    exit 2
fi
folder=$1
shift
mkdir -p "$folder"
output=$(mktemp)
demo=""
trap '[ -n "$demo" ] && kill "$demo" 2>/dev/null; rm -f "$output"' EXIT

"$@" >"$output" 2>&1 &
demo=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quillmere pad$' | head -n 1)
if [ -z "$window" ]; then
    cat "$output"
    echo "run_demo_on_window: the pad's window did not show" >&2
    exit 1
fi
# The demo's screen: the signature box at (200, 120), 400 x 160; OK at (640, 400), 120 x 48.
stroke="mousemove --window $window 240 230 mousedown 1"
for i in $(seq 1 12); do
    stroke="$stroke mousemove --window $window $((240 + i * 25)) $((230 - (i % 4) * 20)) sleep 0.02"
done
xdotool $stroke mouseup 1
sleep 0.5
xwd -silent -id "$window" -out "$folder/pad_window_demo.xwd"
xdotool mousemove --window "$window" 700 424 click 1
wait "$demo"
status=$?
demo=""
cat "$output"
if [ "$status" -ne 0 ]; then
    echo "run_demo_on_window: the demo exited with status $status" >&2
    exit "$status"
fi
grep -q "OK tapped" "$output" || { echo "run_demo_on_window: OK was not heard" >&2; exit 1; }
