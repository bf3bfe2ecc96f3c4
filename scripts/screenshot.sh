#!/usr/bin/env bash
# Starts the program on a private X server with a window manager, waits for its main window and
# saves a picture of it.
#   scripts/screenshot.sh [program] [output.png]
# Defaults: build/src/app/telarix and docs/main-window.png. The run uses empty temporary
# settings folders, so it shows what a first start shows.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/src/app/telarix}
output=${2:-$root/docs/main-window.png}
[[ -x $program ]] || { echo "no program at $program" >&2; exit 1; }
mkdir -p "$(dirname "$output")"

work=$(mktemp -d)
pids=()
cleanup() {
    # Newest first: the program ends before its window manager and X server go.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to fd 3 once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 </dev/null &
pids+=($!)
for _ in $(seq 200); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "X server did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

for sub in config data runtime cache; do mkdir -p "$work/$sub"; done
chmod 700 "$work/runtime"
env -u DBUS_SESSION_BUS_ADDRESS HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$work/cache" QT_QPA_PLATFORM=xcb \
    ASAN_OPTIONS=detect_leaks=0 "$program" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

window=$(timeout 120 xdotool search --sync --onlyvisible --pid "$program_pid" | head -n 1) || true
[[ -n $window ]] || { echo "the main window did not appear" >&2; cat "$work/program.log" >&2; exit 1; }
# Let the window manager place it and the first paint land.
sleep 2

import -window "$window" "$output"
echo "saved $output ($(identify -format '%wx%h' "$output"))"
