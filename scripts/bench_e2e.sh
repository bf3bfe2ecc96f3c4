#!/bin/sh
# Builds and runs the end-to-end sharing bench (ours against TigerVNC's scraping server) in a
# Release build folder: scripts/bench_e2e.sh [build-folder] [bench options...]
# Needs Xvfb, tigervnc-scraping-server and libvncserver-dev (scripts/setup.sh installs them).
# Takes about 3 minutes; not part of CI.
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$src/build-bench"}
[ $# -gt 0 ] && shift
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_e2e
exec "$build/bench/bench_e2e" "$@"
