#!/usr/bin/env python3
"""Checks that the program a user builds holds none of the hooks tests steer it by.

The README's build (scripts/run.sh: an optimised build without the tests) is configured in a
temporary folder, without precompiled headers or batches so that each file has a compile command
of its own. TELARIX_TEST_HOOKS must be off there, and each file that holds hooks, preprocessed with
that build's own command, must not name the environment variables of its hooks. The same command
with the hooks switched on must name them, so the check cannot pass for a reason of its own (a
renamed variable, a file that moved). Only configuring and preprocessing: nothing is compiled.

usage: check-release-hooks.py [--build-type Release|RelWithDebInfo]
"""

import argparse
import json
import os
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Each file with hooks, and the variables its hooks read.
HOOKS = {
    "src/tools/updaterinstall.cpp": [
        "TELARIX_TEST_INSTALL_PAUSE_AT",
        "TELARIX_TEST_INSTALL_RESUME",
        "TELARIX_TEST_INSTALL_KILL_AT",
    ],
    "src/app/startoptions.cpp": ["TELARIX_INSTALLER_WAIT_SECONDS"],
    "src/foundation/dialogs.cpp": ["TELARIX_DIALOG_ANSWERS"],
}


def preprocess(entry, extra):
    """The preprocessed text of a compile_commands.json entry, with extra arguments."""
    args, out, skip = shlex.split(entry["command"]), [], False
    for arg in args:
        if skip:
            skip = False
        elif arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif arg not in ("-c", "-MD", "-MMD"):
            out.append(arg)
    # Past the compiler launcher (ccache), if any.
    if os.path.basename(out[0]) == "ccache":
        out = out[1:]
    command = out[:-1] + extra + ["-E", "-P", out[-1]]
    result = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("check-release-hooks: preprocessing failed: %s\n%s" % (" ".join(command), result.stderr))
    return result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-type", default="Release")
    options = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory(prefix="telarix-release-hooks-") as build:
        configure = subprocess.run(
            ["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=" + options.build_type,
             "-DTELARIX_BUILD_TESTS=OFF", "-DTELARIX_BUILD_BENCH=OFF", "-DTELARIX_UNITY=OFF", "-DTELARIX_PCH=OFF"],
            capture_output=True, text=True)
        if configure.returncode != 0:
            sys.exit("check-release-hooks: cmake failed\n" + configure.stdout + configure.stderr)
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            if "TELARIX_TEST_HOOKS:BOOL=OFF\n" not in cache.read():
                failures.append("TELARIX_TEST_HOOKS is not OFF in a %s build without tests" % options.build_type)
        with open(os.path.join(build, "compile_commands.json")) as commands:
            entries = {os.path.realpath(e["file"]): e for e in json.load(commands)}
        for source, names in HOOKS.items():
            entry = entries.get(os.path.realpath(os.path.join(ROOT, source)))
            if entry is None:
                failures.append("%s is not compiled in the %s build" % (source, options.build_type))
                continue
            shipped = preprocess(entry, [])
            hooked = preprocess(entry, ["-DTELARIX_TEST_HOOKS=1"])
            for name in names:
                if name in shipped:
                    failures.append("%s names %s in the %s build" % (source, name, options.build_type))
                if name not in hooked:
                    failures.append("%s does not name %s even with the hooks on" % (source, name))
    for failure in failures:
        print("check-release-hooks: " + failure)
    if failures:
        return 1
    print("check-release-hooks: %d files, no test hook in the %s build" % (len(HOOKS), options.build_type))
    return 0


if __name__ == "__main__":
    sys.exit(main())
