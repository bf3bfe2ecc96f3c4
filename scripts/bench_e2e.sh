#!/bin/sh
# Builds and runs the end-to-end sharing bench (ours against TigerVNC's scraping server) in a
# Release build folder: scripts/bench_e2e.sh [build-folder] [bench options...]
# Without bench options it runs three passes: every scenario at 1920x1080 with a 30 s idle screen,
# the changing window at 3840x2160, and typing, picture and window through a shaped link of
# 2 Mbit/s with 50 ms each way (the bench's own relay, no system settings).
# Needs Xvfb, tigervnc-scraping-server and libvncserver-dev (scripts/setup.sh installs them).
# Takes about 10 minutes; not part of CI.
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$src/build-bench"}
[ $# -gt 0 ] && shift
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTELARIX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_e2e
if [ $# -gt 0 ]; then
    exec "$build/bench/bench_e2e" "$@"
fi
"$build/bench/bench_e2e"
"$build/bench/bench_e2e" --size 3840x2160 --scenarios window --idle 0
"$build/bench/bench_e2e" --link 2000:50 --scenarios typing,picture,window --idle 0
