#!/usr/bin/env bash
# Installs what is missing, builds every test and fuzz target in one clang build with
# AddressSanitizer and UndefinedBehaviorSanitizer, runs the tests with ctest, then runs each fuzz
# target for a bounded time; the ThreadSanitizer check has its own build, and GCC checks the
# files of the program and the benchmarks, both while the tests run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build="$root/build-asan"
# Line tables are all that the sanitizers' reports need, and full debug information would make
# the build a third slower. The benchmarks are left to the optimised build of scripts/run.sh,
# where their figures mean something.
CC=clang-14 CXX=clang++-14 bash "$root/scripts/build.sh" "$build" \
    -DCMAKE_BUILD_TYPE=Debug -DTELARIX_SANITIZE=ON -DTELARIX_FUZZ=ON -DTELARIX_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only
# A smaller quarantine than the default 256 MiB: freed memory held there counts in the resident
# set that the hostile-peer tests bound, and two cores' worth of test processes share 24 GiB.
# Allocation stacks are recorded eight frames deep rather than thirty: the deeper record cost
# the busiest tests up to a sixth of their time, and eight frames name the code that allocated.
# The suppressions in lsan.supp name frames at the top of a stack, which stay recorded.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:quarantine_size_mb=32:malloc_context_size=8
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_ASSUME_STDERR_HAS_CONSOLE=1
# The code that crosses threads, once more under ThreadSanitizer: a build of its own holding the
# one executable tsan_checks (see tests/tsan/CMakeLists.txt). It needs nothing of the tests, so it
# is made while they run, at the lowest priority: many tests spend their time waiting for a peer,
# a time-out or the X server, and the build takes the cores they leave idle. Its own process
# group, so that a run that stops early stops it too.
tsan="$root/build-tsan"
mkdir -p "$tsan"
# Optimised a little and with line tables only, which is all its reports need: with full debug
# information it took many times as long to build.
setsid -w bash -c 'CC=clang-14 CXX=clang++-14 exec nice -n 19 bash "$1/scripts/build.sh" "$2" -DTELARIX_TSAN=ON \
        -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-O1 -gline-tables-only" "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only"' \
    tsan-build "$root" "$tsan" > "$tsan/build.log" 2>&1 &
tsan_build=$!
# GCC, Debian's default compiler, which scripts/run.sh and the benchmark build use, checks the
# files those builds compile (scripts/gcc-check.sh), at the same low priority and in a session of
# its own like the ThreadSanitizer build. TELARIX_GCC_CHECK=all has it check the tests and the fuzz
# targets too, which costs about as much CPU as the clang build; TELARIX_GCC_CHECK=0 skips it.
gcc_check=
gcc_scope=()
case "${TELARIX_GCC_CHECK:-1}" in
    0) ;;
    all) gcc_scope=(--all) ;&
    *)
        gcc="$root/build-gcc-check"
        mkdir -p "$gcc"
        setsid -w nice -n 19 bash "$root/scripts/gcc-check.sh" "${gcc_scope[@]}" --moc-from "$build" "$gcc" > "$gcc/check.log" 2>&1 &
        gcc_check=$!
        ;;
esac
trap 'kill -- -"$tsan_build" 2>/dev/null || true; [ -z "$gcc_check" ] || kill -- -"$gcc_check" 2>/dev/null || true' EXIT
# Two tests more than there are cores: several spend half a minute waiting for a peer's time-out
# or for their turn on the shared X display, and the cores would stand idle meanwhile.
if ! (cd "$build" && ctest --output-on-failure -j "$(( $(nproc) + 2 ))" --timeout 600 --output-junit ctest-results.xml); then
    # Only tests that all passed before a sanitizer fault at exit that is not the code's run once
    # more (scripts/lsan_tracer_faults.py says which); any other failure fails the run.
    python3 "$root/scripts/lsan_tracer_faults.py" "$build/ctest-results.xml"
    (cd "$build" && ctest --rerun-failed --output-on-failure --timeout 600)
fi
if ! wait "$tsan_build"; then
    cat "$tsan/build.log"
    echo "test: the ThreadSanitizer build failed"
    exit 1
fi
# The ThreadSanitizer check runs beside the fuzz step, whose length is fixed: on few cores it
# otherwise added its half a minute to the run. Its report follows the fuzz step's.
setsid -w bash -c 'cd "$1" && exec ctest --output-on-failure --timeout 600' tsan-check "$tsan" > "$tsan/check.log" 2>&1 &
tsan_check=$!
trap 'kill -- -"$tsan_check" 2>/dev/null || true; [ -z "$gcc_check" ] || kill -- -"$gcc_check" 2>/dev/null || true' EXIT
if [ -n "$gcc_check" ]; then
    if ! wait "$gcc_check"; then
        cat "$gcc/check.log"
        echo "test: GCC rejected files (scripts/gcc-check.sh)"
        exit 1
    fi
    tail -n 1 "$gcc/check.log"
fi
fuzz_status=0
bash "$root/scripts/fuzz.sh" "$build" || fuzz_status=$?
tsan_status=0
wait "$tsan_check" || tsan_status=$?
cat "$tsan/check.log"
if [ "$tsan_status" -ne 0 ]; then
    echo "test: the ThreadSanitizer check failed"
    exit 1
fi
exit "$fuzz_status"
