"""The README's try-out as a newcomer follows it (registered with the runner in journeys.py):
scripts/fixtures.sh as written, the program signed in through Preferences with what the script
prints, the access code it names dialled, then Ctrl+C to the script."""

import os
import re
import signal
import socket
import subprocess
import sys
import threading
import types


from e2elib import FIXTURES, LONG_WAIT, SOURCE, Failure, User, check, group_of, wait_until
from journeys import JOINED, click, journey, sign_in, toolbar_buttons

ERROR_BOX = re.compile(r"Gui: Error Dialog: ([^\n]*)")
# Every box the program shows, as the message boxes' test mode logs and answers it.
ANY_BOX = re.compile(r"Gui: Test Dialog: ([^\n]*?) -> ")
LAST_LINE = "Ctrl+C ends the stand-ins."


def readme_boxes():
    """The boxes the README's try-out names, in the order it gives them: the first quoted text of
    each item of its numbered list."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    section = readme[readme.index("## Try it on one machine"):]
    section = section[:section.index("\n## ", 1)]
    listed = re.findall(r"^\d+\. ([^\n]*(?:\n   [^\n]*)*)", section, re.M)
    check(listed, "the README's try-out lists no boxes")
    return [re.search(r'"([^"]+)"', " ".join(item.split())).group(1) for item in listed]


def dial_in_phone_dock(user, window, folder, code):
    """As the README says: the phone icon at the top of the window's column opens the phone dock
    with its number field focused; the code typed there and Enter pressed."""
    d = user.display
    buttons = toolbar_buttons(user, window, folder)
    check(buttons, "%s: no icons found in the main window's column" % user.name)
    d.focus_for_keys(window)
    click(user, window, 18, buttons[0])
    check(wait_until(lambda: d.xdo("getwindowfocus") == window, LONG_WAIT, 0.2),
          "%s: the main window did not keep the keyboard after the phone icon" % user.name)
    mark = len(user.log())
    d.keys("ctrl+a", "BackSpace")
    d.xdo("type", "--delay", "50", code)
    d.keys("Return")
    try:
        user.wait_log(re.compile(r"Orv: Session Details: |Orv: Error "), LONG_WAIT, after=mark)
    except Failure:
        raise Failure("%s: the code %s typed after the phone icon was not looked up:\n%s"
                      % (user.name, code, user.tail(3000, after=mark)))


class Script:
    """bash scripts/fixtures.sh in a session of its own, as a terminal runs it, and what it prints.
    A shell that inherits SIGINT ignored (a runner started in the background) can never trap it,
    so the script starts with SIGINT at its default, as a terminal's shell starts a command."""

    def __init__(self, processes):
        self.process = processes.add(subprocess.Popen(
            ["env", "--default-signal=INT", "bash", os.path.join(SOURCE, "scripts", "fixtures.sh")],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=processes.guarded(),
            start_new_session=True))
        self._lines = []
        self._lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            with self._lock:
                self._lines.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def text(self):
        with self._lock:
            return "\n".join(self._lines)

    def prose(self):
        """What it printed with every run of white space one space, as a reader takes it in."""
        return " ".join(self.text().split())

    def find(self, pattern, what, text=None):
        found = re.search(pattern, self.prose() if text is None else text)
        check(found, "fixtures.sh printed no %s:\n%s" % (what, self.text()))
        return found

    def group(self):
        """The processes of the script's session still there (its stand-ins among them)."""
        return group_of(self.process.pid)

    def interrupt(self):
        """Ctrl+C at the terminal: SIGINT to the whole foreground process group."""
        os.killpg(self.process.pid, signal.SIGINT)


def refused(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=5).close()
        return False
    except OSError:
        return True


def check_unlogged_requests_fail_loudly(j):
    """The fake service with a log folder that is missing answers 500 and says why on stderr,
    rather than closing every connection without a word."""
    missing = os.path.join(j.folder, "no-such-folder")
    service = j.processes.add(subprocess.Popen(
        [sys.executable, os.path.join(FIXTURES, "fakeservice.py"), "--log-dir", missing, "--lifetime", "120"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, env=j.processes.guarded()))
    port = int(service.stdout.readline().split()[1])
    with socket.create_connection(("127.0.0.1", port), timeout=LONG_WAIT) as s:
        s.settimeout(LONG_WAIT)
        s.sendall(b"GET /Control?command=validateLogin HTTP/1.0\r\n\r\n")
        answer = b""
        while True:
            chunk = s.recv(4096)
            if not chunk:
                break
            answer += chunk
    service.terminate()
    _, errors = service.communicate(timeout=LONG_WAIT)
    check(answer.startswith(b"HTTP/1.0 500 "), "an unlogged request was answered %r" % answer[:200])
    check(missing.encode() in errors, "the fake service did not say what it could not write: %r" % errors)


@journey(13, "tryout")
def tryout(j):
    """README, "Try it on one machine": bash scripts/fixtures.sh; Preferences takes the address,
    user name and password it prints and OK signs in; the access code it names joins the session.
    No box comes that the script and the README do not explain. Ctrl+C ends every stand-in."""
    check_unlogged_requests_fail_loudly(j)
    script = Script(j.processes)
    check(wait_until(lambda: LAST_LINE in script.text() or script.process.poll() is not None, LONG_WAIT),
          "fixtures.sh did not come up:\n" + script.text())
    check(LAST_LINE in script.text(), "fixtures.sh ended:\n" + script.text())
    address = script.find(r"type the server\n\s+(http://127\.0\.0\.1:(\d+))\n", "server address", script.text())
    account = script.find(r"with the user name (\S+) and the password (\S+), then OK", "account")
    code = script.find(r"dial the access code (\d+)", "access code").group(1)
    queries = script.find(r"listed in (/\S+/queries\.log)\.", "request list").group(1)
    script.find(r'first start.*says "Failed Initial Connectivity Test to Server tcp://test\.telarix\.example:443\."',
                "word of the first start's connectivity test")
    # Where the test server could not start (ports below 1024 take root), the box the script
    # names instead is the only one allowed after OK.
    expected = [m.group(1) for m in re.finditer(r'says "(Failed Initial Connectivity Test to Server tcp://'
                                                 r'127[.0-9]+:443\.)" after OK', script.prose())]
    if expected:
        j.note("no test server here: " + expected[0])
    else:
        script.find(r"test server on 127[.0-9]+:443 answers that test", "word of the test server")

    # A first start: the script says its connectivity test fails and why (the journey's profile
    # puts the built-in addresses on this machine, so that nothing is looked up off it).
    ada = User(j, "ada")
    ada.start(keyring=True)
    ada.wait_log("App: running")
    ada.wait_log("Failed Initial Connectivity Test to Server")
    mark = len(ada.log())

    sign_in(ada, types.SimpleNamespace(url=address.group(1)), account.group(1), account.group(2))
    # The sign-in follows the connectivity test that OK started, passed or failed.
    with open(queries, encoding="utf-8") as f:
        asked = f.read()
    check("command=getNearestServer" in asked and "command=validateLogin" in asked,
          "the fake service was not asked for its servers and the account:\n" + asked)
    dial_in_phone_dock(ada, ada.main_window(), j.folder, code)
    ada.wait_log(JOINED)
    boxes = ERROR_BOX.findall(ada.log()[mark:])
    check(boxes == expected, "boxes after OK in Preferences: %r; the script explains %r" % (boxes, expected))
    # The boxes the README names come in its order; the sign-in's and the session's come here
    # (the keyring answers, so the box of a desktop without one does not).
    named = readme_boxes()
    check(wait_until(lambda: any(b.startswith(named[-1]) for b in ANY_BOX.findall(ada.log()[mark:])), LONG_WAIT, 0.3),
          "%s: no box %r after joining:\n%s" % (ada.name, named[-1], ada.tail(3000, after=mark)))
    shown = [next(i for i, name in enumerate(named) if box.startswith(name))
             for box in ANY_BOX.findall(ada.log()[mark:]) if any(box.startswith(name) for name in named)]
    check(shown and shown[0] == 0 and shown == sorted(shown),
          "the boxes came as %r; the README names %r in that order" % (ANY_BOX.findall(ada.log()[mark:]), named))
    ada.quit()

    # Ctrl+C: the script ends, and with it every stand-in and the folder it kept their files in.
    members = script.group()
    check(len(members) > 1, "no stand-ins beside the script: %r" % members)
    script.interrupt()
    try:
        status = script.process.wait(LONG_WAIT)
    except subprocess.TimeoutExpired:
        status = None
    check(status == 0, "fixtures.sh did not end on Ctrl+C (status %r):\n%s" % (status, script.text()))
    check(wait_until(lambda: not script.group(), 30), "stand-ins left after Ctrl+C: %r" % script.group())
    check(refused(int(address.group(2))), "the fake web service still answers after Ctrl+C")
    check(not os.path.exists(os.path.dirname(os.path.dirname(queries))),
          "the stand-ins' folder was left: " + os.path.dirname(os.path.dirname(queries)))
