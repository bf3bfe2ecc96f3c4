#!/usr/bin/env bash
# Checks that GCC, Debian's default compiler and the one the README's own builds use
# (scripts/run.sh and the benchmark build), accepts the files those builds compile: each
# translation unit of a GCC configure of the libraries, the program and the benchmarks, parsed and
# checked with -fsyntax-only, without code generation or linking. With --all, the tests and the
# fuzz targets too, which only the clang build of scripts/test.sh compiles; that costs about as
# much again as the clang build itself.
# With --moc-from, the moc output of a finished build of the same sources (scripts/test.sh passes
# its clang build) is taken for each target that build holds, instead of running moc again.
# usage: gcc-check.sh [--all] [--moc-from BUILD_DIR] BUILD_DIR
#        (parallel jobs: TELARIX_JOBS, default the number of cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
all=0
moc_from=
while [ $# -gt 1 ]; do
    case "$1" in
        --all) all=1; shift ;;
        --moc-from) moc_from=$(cd "$2" && pwd); shift 2 ;;
        *) break ;;
    esac
done
build=${1:?build folder}
mkdir -p "$build"
build=$(cd "$build" && pwd)
jobs=${TELARIX_JOBS:-$(nproc)}
# With the precompiled Qt headers that the optimised GCC builds use too, made once here: each
# check would otherwise parse them again, and that was most of its time. All the batched files
# of a target are checked as one: with no code generated, the larger batch costs nothing else,
# and it parses the rest of the headers once a target.
tests=OFF
[ "$all" = 0 ] || tests=ON
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTELARIX_UNITY_BATCH=0 -DTELARIX_BUILD_TESTS=$tests \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ > "$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
# The moc output the files include. Run directly rather than through the build's own targets,
# which would first build every library the target links. moc's output names each header by its
# path relative to the output, so another build's is taken only from a folder as deep as this one.
autogen=()
while IFS= read -r -d '' info; do
    out=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["BUILD_DIR"])' "$info")
    rel=${out#"$build"/}
    if [ -n "$moc_from" ] && [ "$rel" != "$out" ] && [ -f "$moc_from/$rel/mocs_compilation.cpp" ] \
        && [ "$(dirname "$moc_from")" = "$(dirname "$build")" ]; then
        mkdir -p "$out"
        cp -R "$moc_from/$rel/." "$out/"
    else
        autogen+=("$info")
    fi
done < <(find "$build" -name AutogenInfo.json -print0)
echo "gcc-check: moc run for ${#autogen[@]} targets, taken from ${moc_from:-nowhere} for the rest" > "$build/autogen.log"
if [ ${#autogen[@]} -gt 0 ]; then
    printf '%s\0' "${autogen[@]}" \
        | xargs -0 -P "$jobs" -I{} sh -c 'cd "$(dirname "$(dirname "$(dirname "$1")")")" && cmake -E cmake_autogen "$1" Release' sh {} \
        >> "$build/autogen.log" 2>&1 || { cat "$build/autogen.log"; exit 1; }
fi
# The precompiled headers themselves, compiled for real (they are what the checks load).
mapfile -t pch < <(ninja -C "$build" -t targets all | sed -n 's/^\(.*cmake_pch\.hxx\.gch\): .*/\1/p')
if [ ${#pch[@]} -gt 0 ]; then
    ninja -C "$build" -j "$jobs" "${pch[@]}" > "$build/pch.log" 2>&1 || { cat "$build/pch.log"; exit 1; }
fi
python3 - "$root" "$build" "$jobs" "$all" <<'EOF'
import concurrent.futures, glob, json, os, shlex, subprocess, sys

root, build, jobs, everything = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1"
entries = json.load(open(os.path.join(build, "compile_commands.json")))

def syntax_only(command):
    # The compile command without its object and dependency outputs.
    args, out, skip = shlex.split(command), [], False
    for arg in args:
        if skip:
            skip = False
        elif arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif arg not in ("-c", "-MD", "-MMD"):
            out.append(arg)
    return out[:-1] + ["-fsyntax-only", out[-1]]

checks = []
for entry in entries:
    # rcc's output is data only; the precompiled headers are made above.
    if os.path.basename(entry["file"]).startswith("qrc_") or "cmake_pch" in os.path.basename(entry["file"]):
        continue
    checks.append((entry["directory"], syntax_only(entry["command"]), entry["file"]))
# With --all, the fuzz targets too. Only clang builds them (libFuzzer), so they are checked with the
# options of the program's own files, which see every library.
if everything:
    program = next(e for e in entries if e["file"].endswith("/src/app/main.cpp"))
    for source in sorted(glob.glob(os.path.join(root, "fuzz", "fuzz_*.cpp"))):
        command = syntax_only(program["command"])
        checks.append((program["directory"], command[:-1] + [source], source))

def run(check):
    directory, command, source = check
    done = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return source, done.returncode, done.stdout.decode("utf-8", "replace")

failed = 0
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    for source, code, output in pool.map(run, checks):
        if code != 0:
            failed += 1
            print("gcc-check: %s:\n%s" % (os.path.relpath(source, root), output))
        elif "warning:" in output:
            print("gcc-check: warnings in %s:\n%s" % (os.path.relpath(source, root), output))
print("gcc-check: %d files checked with %s, %d rejected" % (len(checks), "g++", failed))
sys.exit(1 if failed else 0)
EOF
