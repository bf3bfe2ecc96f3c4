#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# usage: fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${TELARIX_FUZZ_SECONDS:-20}}
build="$root/build-fuzz"
CC=clang-14 CXX=clang++-14 bash "$root/scripts/build.sh" "$build" \
    -DCMAKE_BUILD_TYPE=Debug -DTELARIX_FUZZ=ON
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
status=0
shopt -s nullglob
for target in "$build"/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
    echo "fuzz: $name for ${seconds}s"
    if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="$build/$name-" "$corpus" "${seeds[@]}" > "$build/$name.log" 2>&1; then
        echo "fuzz: $name FAILED"
        tail -n 60 "$build/$name.log"
        status=1
    else
        echo "fuzz: $name ok ($(find "$corpus" -type f | wc -l) corpus entries)"
    fi
done
exit $status
