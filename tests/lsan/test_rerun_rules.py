"""Which failures scripts/lsan_tracer_faults.py lets the run try once more: only a test whose
cases all passed and whose binary then failed at exit for a reason that is not the code's."""

import os
import subprocess
import sys
import tempfile
import unittest
from xml.sax.saxutils import escape

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lsan_tracer_faults.py")

PASSED = "[==========] 3 tests from 1 test suite ran.\n[  PASSED  ] 3 tests.\n"


def leak(*frames):
    lines = ["    #%d 0x7f00000%04x in %s" % (n, n, frame) for n, frame in enumerate(frames)]
    return ("=================================================================\n==1==ERROR: LeakSanitizer: detected memory "
            "leaks\n\nDirect leak of 152 byte(s) in 1 object(s) allocated from:\n" + "\n".join(lines)
            + "\n\nSUMMARY: AddressSanitizer: 152 byte(s) leaked in 1 allocation(s).\n")


NEW = "operator new(unsigned long) (/build/tests/test_platform+0x4c1d2d)"
QT_CORE = "QThread::start(QThread::Priority) (/lib/x86_64-linux-gnu/libQt6Core.so.6+0x11b4e0)"
QT_DBUS = "<null> (/lib/x86_64-linux-gnu/libQt6DBus.so.6+0x3b23d)"
OURS = "ZB::Portal::Start() /src/platform/portal.cpp:40:5"

CASES = [
    ("a system library's block alone", PASSED + leak(NEW, QT_CORE, QT_DBUS), 0),
    ("the tracer crashed", PASSED + "Tracer caught signal 11\nLeakSanitizer has encountered a fatal error.\n", 0),
    ("a frame of ours", PASSED + leak(NEW, QT_CORE, OURS, QT_DBUS), 1),
    ("an allocator frame only", PASSED + leak(NEW), 1),
    ("a frame of an unknown module", PASSED + leak(NEW, QT_CORE, "<unknown module>"), 1),
    ("a failed case", "[  FAILED  ] Portal.Start\n" + leak(NEW, QT_CORE, QT_DBUS), 1),
    ("a memory error besides", PASSED + "==1==ERROR: AddressSanitizer: heap-use-after-free\n" + leak(NEW, QT_CORE), 1),
    ("a time-out", PASSED[:30], 1),
]


class RerunRules(unittest.TestCase):
    def test_cases(self):
        for name, output, expected in CASES:
            with self.subTest(name), tempfile.NamedTemporaryFile("w", suffix=".xml", delete=False) as f:
                f.write('<?xml version="1.0"?><testsuite><testcase name="T" status="fail"><system-out>%s</system-out>'
                        "</testcase></testsuite>" % escape(output))
            try:
                done = subprocess.run([sys.executable, SCRIPT, f.name], stdout=subprocess.PIPE, timeout=60)
                self.assertEqual(done.returncode, expected, done.stdout.decode())
            finally:
                os.remove(f.name)


if __name__ == "__main__":
    unittest.main()
