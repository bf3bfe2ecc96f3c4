#!/usr/bin/env python3
"""Tells whether every test that failed in a ctest run failed only because LeakSanitizer's own
tracer crashed at the binary's exit, after all of its tests had passed.

usage: lsan_tracer_faults.py CTEST_JUNIT_XML

The tracer stops every thread of the process to scan their stacks; when a thread of a system
library is ending at that moment, the sanitizer runtime of clang 14 can crash ("Tracer caught
signal 11", "LeakSanitizer has encountered a fatal error") and the binary exits with an error
although nothing leaked and every test passed. Exit status 0 when at least one test failed and
all failures are of that kind (the caller then runs those tests once more), 1 otherwise.
"""

import sys
import xml.etree.ElementTree as ElementTree


def main():
    failed = [case for case in ElementTree.parse(sys.argv[1]).getroot().iter("testcase")
              if case.get("status") == "fail"]
    if not failed:
        return 1
    for case in failed:
        out = case.findtext("system-out") or ""
        runtime_fault = "Tracer caught signal" in out and "LeakSanitizer has encountered a fatal error" in out
        tests_passed = "[  PASSED  ]" in out and "[  FAILED  ]" not in out
        if not (runtime_fault and tests_passed):
            return 1
        print("lsan: %s passed, then the leak checker's tracer crashed at exit: run again" % case.get("name"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
