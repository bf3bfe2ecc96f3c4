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

# As the sanitizer prints them: frames of a library built without frame pointers carry no name,
# and the unwinder may run past the last one into a word that is no address.
NEW_UNNAMED = "0xcf2bdd in operator new(unsigned long) (/build/src/app/telarix+0xcf2bdd)"
QT_CORE_UNNAMED = "0x7fd8ed355084  (/lib/x86_64-linux-gnu/libQt6Core.so.6+0x155084)"
NO_ADDRESS = "0xf86ac122526cfbff  (<unknown module>)"
OURS_UNNAMED = "0x4c1d2d  (/build/src/app/telarix+0x4c1d2d)"


def printed(*frames):
    lines = ["    #%d %s" % (n, frame) for n, frame in enumerate(frames)]
    return ("==1==ERROR: LeakSanitizer: detected memory leaks\n\nIndirect leak of 200 byte(s) in 1 object(s) allocated "
            "from:\n" + "\n".join(lines) + "\n\nSUMMARY: AddressSanitizer: 200 byte(s) leaked in 1 allocation(s).\n")


def journey(failure, log):
    """A journey's output: its failure, then the log's tail indented under it."""
    lines = [failure, "23:34:19 Gui: Action Buttons: Join"] + log.splitlines()
    return "journey 21 clock_set_back: FAIL (39.4 s)\n" + "".join("    %s\n" % line for line in lines)


AT_EXIT = "ada: AddressSanitizer in the log:"

CASES = [
    ("unnamed frames of a system library, then no address", PASSED + printed(NEW_UNNAMED, QT_CORE_UNNAMED, NO_ADDRESS), 0),
    ("no address right after the allocator", PASSED + printed(NEW_UNNAMED, NO_ADDRESS), 1),
    ("an unnamed frame of ours", PASSED + printed(NEW_UNNAMED, QT_CORE_UNNAMED, OURS_UNNAMED), 1),
    ("a journey's program leaked a system library's block", journey(AT_EXIT, printed(NEW_UNNAMED, QT_CORE_UNNAMED)), 0),
    ("a journey's program leaked through a frame of ours",
     journey(AT_EXIT, printed(NEW_UNNAMED, QT_CORE_UNNAMED, OURS_UNNAMED)), 1),
    ("a journey's step failed", journey("ada: no 'Joined' in the log:", printed(NEW_UNNAMED, QT_CORE_UNNAMED)), 1),
    ("a journey's program hit a memory error",
     journey(AT_EXIT, "==1==ERROR: AddressSanitizer: heap-use-after-free\n" + printed(NEW_UNNAMED, QT_CORE_UNNAMED)), 1),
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
            # The check in the case's own context: a failing case names itself, and the others
            # still run.
            with self.subTest(name):
                with tempfile.NamedTemporaryFile("w", suffix=".xml", delete=False) as f:
                    f.write('<?xml version="1.0"?><testsuite><testcase name="T" status="fail"><system-out>%s'
                            "</system-out></testcase></testsuite>" % escape(output))
                try:
                    done = subprocess.run([sys.executable, SCRIPT, f.name], stdout=subprocess.PIPE, timeout=60)
                    self.assertEqual(done.returncode, expected, done.stdout.decode())
                finally:
                    os.remove(f.name)


if __name__ == "__main__":
    unittest.main()
