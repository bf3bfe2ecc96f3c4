#!/usr/bin/env bash
# Runs each libFuzzer target of a build folder for a bounded time, as many at once as there are
# cores. Without a folder, builds the fuzz targets with clang into build-fuzz first.
# usage: fuzz.sh [BUILD_DIR]
# Seconds per target: TELARIX_FUZZ_SECONDS when set. Otherwise 20, but on a machine with few
# cores, where the targets run in many rounds, the whole step is held to about
# TELARIX_FUZZ_BUDGET seconds (default 100), with at least 8 seconds a target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-}
if [ -z "$build" ]; then
    build="$root/build-fuzz"
    CC=clang-14 CXX=clang++-14 bash "$root/scripts/build.sh" "$build" \
        -DCMAKE_BUILD_TYPE=Debug -DTELARIX_FUZZ=ON -DTELARIX_BUILD_TESTS=OFF -DTELARIX_BUILD_BENCH=OFF
fi
# Leaks are checked: libFuzzer runs LeakSanitizer after any input that allocated more than it
# freed, and once more at the end. scripts/lsan.supp says which leaks are not ours to mend.
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

# Runs one target; its log and any crashing input stay in the build folder.
run_target() {
    local target=$1 name corpus
    name=$(basename "$target")
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    local seeds=()
    [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
    if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="$build/$name-" "$corpus" "${seeds[@]}" > "$build/$name.log" 2>&1; then
        echo "fuzz: $name ok for ${seconds}s ($(find "$corpus" -type f | wc -l) corpus entries)"
    else
        echo "fuzz: $name FAILED"
        # The report's head names the fault (a leak's direct allocation comes first); its tail
        # names the input that was written.
        local report
        report=$(grep -n -m1 -E '^==[0-9]+==ERROR|^INFO: a leak|invariant of line' "$build/$name.log" | cut -d: -f1 || true)
        if [ -n "$report" ]; then
            tail -n "+$report" "$build/$name.log" | head -n 50
            echo "    ..."
            tail -n 12 "$build/$name.log"
        else
            tail -n 60 "$build/$name.log"
        fi
        return 1
    fi
}

shopt -s nullglob
targets=()
for target in "$build"/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] && targets+=("$target")
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz: no fuzz targets in $build/fuzz" >&2
    exit 1
fi

jobs=$(nproc)
seconds=${TELARIX_FUZZ_SECONDS:-}
if [ -z "$seconds" ]; then
    rounds=$(( (${#targets[@]} + jobs - 1) / jobs ))
    seconds=$(( ${TELARIX_FUZZ_BUDGET:-100} / rounds ))
    [ "$seconds" -gt 20 ] && seconds=20
    [ "$seconds" -lt 8 ] && seconds=8
fi
status=0
pids=()
for target in "${targets[@]}"; do
    run_target "$target" &
    pids+=($!)
    if [ ${#pids[@]} -ge "$jobs" ]; then
        wait "${pids[0]}" || status=1
        pids=("${pids[@]:1}")
    fi
done
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
echo "fuzz: ${#targets[@]} targets run"
exit $status
