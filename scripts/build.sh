#!/usr/bin/env bash
# Configures and builds one build folder.
# usage: build.sh BUILD_DIR [extra cmake arguments...]
# TELARIX_TARGETS (space-separated) builds only those targets, for a quicker edit-test cycle.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
shift
jobs=${TELARIX_JOBS:-$(nproc)}
# Let ccache reuse objects across clones of the repository in other folders.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# Precompiled headers: ccache must accept them and the macros they fix.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
cmake -S "$root" -B "$build" -G Ninja "$@"
targets=()
for t in ${TELARIX_TARGETS:-}; do
    targets+=(--target "$t")
done
cmake --build "$build" -j "$jobs" "${targets[@]}"
