#!/usr/bin/env python3
"""Tells whether every test that failed in a ctest run failed only at the binary's exit, after all
of its tests had passed, through one of the sanitizer faults below that are not the code's.

usage: lsan_tracer_faults.py CTEST_JUNIT_XML

- LeakSanitizer's own tracer crashed. It stops every thread of the process to scan their
  stacks; when a thread of a system library is ending at that moment, the sanitizer runtime of
  clang 14 can crash ("Tracer caught signal 11", "LeakSanitizer has encountered a fatal error")
  and the binary exits with an error although nothing leaked.
- A leak whose every recorded frame, past the allocator, lies in a system library. Qt's D-Bus
  thread, set up at a program's first bus call, is sometimes still ending while the leak check
  runs at exit, and a block it holds then looks leaked; its stack stops inside Qt's libraries,
  which are built without frame pointers, so no entry of lsan.supp can name it. A leak of the
  code's own, through a library or not, is there again when the test runs again. Past such a
  frame the unwinder may read a word that is no code address at all (above the user half of the
  address space): the stack ends there.

A journey (tests/e2e/journeys.py) counts when its one failure is such a leak report in the log of
a program it ended: the journey's steps before it had passed.

Exit status 0 when at least one test failed and all failures are of those kinds (the caller then
runs those tests once more), 1 otherwise.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree

# A frame that names its function ("in ...") or only its module and offset.
FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+ (?:in (.*?) |\s*)\(?(/[^ ()+:]+)")
# A frame whose address lies above the user half of x86-64's address space.
NO_CODE = re.compile(r"^\s*#\d+ 0x([0-9a-f]{13,})\s+\(<unknown module>\)$")
USER_SPACE_END = 0x800000000000
JOURNEY_FAILED = re.compile(r"^journey \d+ \w+: FAIL .*\n\s+\w+: (?:AddressSanitizer|LeakSanitizer) in the log:$", re.M)
ALLOCATORS = re.compile(r"^(operator new|operator new\[\]|malloc|calloc|realloc|__interceptor_\w+|posix_memalign|"
                        r"aligned_alloc|memalign|valloc|strdup|strndup)\b")
SYSTEM = ("/lib/", "/usr/lib/")


def system_leak_only(out):
    """Whether the output's leak report holds leaks and each of them was allocated from system
    libraries alone."""
    start = out.find("ERROR: LeakSanitizer: detected memory leaks")
    end = out.find("SUMMARY: AddressSanitizer:", start)
    if start < 0 or end < 0 or "ERROR: AddressSanitizer" in out or "runtime error:" in out:
        return False
    leaks = re.split(r"\n(?=[ \t]*(?:Direct|Indirect) leak of )", out[start:end])[1:]
    if not leaks:
        return False
    for leak in leaks:
        lines = [line for line in leak.splitlines() if re.match(r"^\s*#\d+ ", line)]
        for at, line in enumerate(lines):
            beyond = NO_CODE.match(line)
            if beyond and at > 0 and int(beyond.group(1), 16) >= USER_SPACE_END:
                lines = lines[:at]
                break
        frames = [FRAME.match(line) for line in lines]
        if not all(frames):
            return False
        frames = [f for f in frames if not ALLOCATORS.match(f.group(1) or "")]
        if not frames or not all(f.group(2).startswith(SYSTEM) for f in frames):
            return False
    return True


def main():
    failed = [case for case in ElementTree.parse(sys.argv[1]).getroot().iter("testcase")
              if case.get("status") == "fail"]
    if not failed:
        return 1
    for case in failed:
        out = case.findtext("system-out") or ""
        if JOURNEY_FAILED.search(out):
            if not system_leak_only(out):
                return 1
            print("lsan: %s failed only on a block of a system library's own that looked leaked at a program's exit: "
                  "run again" % case.get("name"))
            continue
        tests_passed = "[  PASSED  ]" in out and "[  FAILED  ]" not in out
        if not tests_passed:
            return 1
        if "Tracer caught signal" in out and "LeakSanitizer has encountered a fatal error" in out:
            print("lsan: %s passed, then the leak checker's tracer crashed at exit: run again" % case.get("name"))
        elif system_leak_only(out):
            print("lsan: %s passed, then a block of a system library's own looked leaked at exit: run again"
                  % case.get("name"))
        else:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
