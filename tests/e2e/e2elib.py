"""The pieces of the end-to-end journeys: private X displays with a window manager, users with
their own home and settings folders, the real telarix program, and the local fixtures (the fake
web service and the data server).

What a journey checks is what a user sees or gets: window titles found with xdotool, the log lines
that the message-box test mode (TELARIX_DIALOG_TEST=1) writes for every dialog, the fixtures'
records, files and pictures. Everything listens on 127.0.0.1; every wait is bounded.

Nothing leaves the machine, name look-ups included: every process a journey starts has the look-up
guard of tests/lookupguard preloaded, and a journey during which one of them asked for a name other
than the machine's own fails with the names asked for.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
FIXTURES = os.path.join(SOURCE, "tests", "fixtures")
LONG_WAIT = 120.0  # a sanitizer build on a loaded machine starts slowly
SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "runtime error:", "ThreadSanitizer")
STALL = re.compile(r"App: GUI thread stalled (\d+) ms")
# Every line of the stall watch: on a loaded machine they would fill the tail of a log that a
# failure shows, and hide what the program did.
STALL_LINE = re.compile(r"App: (GUI thread stalled|whole process held) ")


def without_stalls(text):
    """text without the stall watch's lines."""
    return "\n".join(line for line in text.splitlines() if not STALL_LINE.search(line))


class Skip(Exception):
    """The journey cannot run here; the message says why."""


def program_pids(root, name):
    """root and its descendants whose command name is name (the program may run under a session
    bus's launcher)."""
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        try:
            with open("/proc/%d/comm" % pid) as f:
                if f.read().strip() == name[:15]:
                    found.append(pid)
            with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                todo.extend(int(child) for child in f.read().split())
        except (OSError, ValueError):
            continue
    return found


class Failure(AssertionError):
    pass


def have(program):
    return shutil.which(program) is not None


def wait_until(done, timeout=LONG_WAIT, step=0.1):
    end = time.monotonic() + timeout
    while True:
        value = done()
        if value:
            return value
        if time.monotonic() >= end:
            return value
        time.sleep(step)


def check(condition, message):
    if not condition:
        raise Failure(message)


GUARD_SOURCE = os.path.join(SOURCE, "tests", "lookupguard", "lookup_guard.c")
_guard = {"lock": threading.Lock(), "path": None}


def lookup_guard():
    """The look-up guard's library: TELARIX_LOOKUP_GUARD_LIB, else made from its source once per
    run (a build without the tests, such as scripts/run.sh's, has none)."""
    with _guard["lock"]:
        if _guard["path"]:
            return _guard["path"]
        path = os.environ.get("TELARIX_LOOKUP_GUARD_LIB")
        if not path:
            folder = tempfile.mkdtemp(prefix="telarix-lookup-guard-")
            import atexit
            atexit.register(shutil.rmtree, folder, True)
            path = os.path.join(folder, "lookup_guard.so")
            compiler = next((c for c in ("cc", "gcc", "clang-14", "clang") if have(c)), None)
            if not compiler:
                raise Failure("a C compiler is needed to make the look-up guard (tests/lookupguard)")
            done = subprocess.run([compiler, "-shared", "-fPIC", "-O2", "-o", path, GUARD_SOURCE, "-ldl"],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=LONG_WAIT)
            if done.returncode != 0:
                raise Failure("the look-up guard was not made:\n" + done.stdout.decode("utf-8", "replace"))
        if not os.path.exists(path):
            raise Failure("no look-up guard at %s" % path)
        _guard["path"] = path
        return path


class Processes:
    """Processes started by one journey, ended newest first by their own ids. Each of them finds
    the look-up guard preloaded, writing the names asked for to lookups."""

    def __init__(self, lookups=None):
        self.items = []
        self.lookups = lookups

    def guarded(self, env=None):
        """env (by default this process's environment) with the look-up guard preloaded."""
        env = dict(os.environ if env is None else env)
        if not self.lookups:
            return env
        guard = lookup_guard()
        preload = env.get("LD_PRELOAD", "")
        if guard not in preload.split(":"):
            env["LD_PRELOAD"] = guard + (":" + preload if preload else "")
        # The sanitizers' runtime refuses a library preloaded ahead of it unless told otherwise.
        asan = env.get("ASAN_OPTIONS", "")
        if "verify_asan_link_order" not in asan:
            env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"
        env["TELARIX_LOOKUP_RECORD"] = self.lookups
        env.pop("TELARIX_LOOKUP_GUARD", None)
        return env

    def looked_up(self):
        """The look-ups of names off the machine so far ("pid program call name" lines)."""
        try:
            with open(self.lookups, encoding="utf-8", errors="replace") as f:
                return [line for line in f.read().splitlines() if line.strip()]
        except (FileNotFoundError, TypeError):
            return []

    def add(self, process):
        self.items.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.items):
            stop(process)
        self.items = []


def stop(process, timeout=30.0):
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout)


def read_port_lines(process, words, timeout=30.0):
    """Reads "WORD <n>" lines from a fixture's standard output until every word is known."""
    found = {}
    end = time.monotonic() + timeout
    while len(found) < len(words) and time.monotonic() < end:
        line = process.stdout.readline()
        if not line:
            break
        parts = line.decode("utf-8", "replace").split()
        if len(parts) == 2 and parts[0] in words:
            found[parts[0]] = int(parts[1])
    if len(found) < len(words):
        raise Failure("fixture did not announce %s" % ", ".join(words))
    return found


def session_bus(processes, folder):
    """A session bus of the desktop's own, there before any program as in a desktop session, and
    its address, which the desktop's programs are given. Without an address a program would find
    or launch one through the display, forking dbus-launch from a process with many threads (a
    child that may hang before it runs anything). It starts no service on demand: this desktop has
    no keyring and no portal unless a journey puts one on it."""
    if not have("dbus-daemon"):
        raise Skip("dbus-daemon is needed (scripts/setup.sh: dbus)")
    socket = os.path.join(folder, "session-bus")
    config = os.path.join(folder, "session-bus.conf")
    with open(config, "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
                ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                "<busconfig><type>session</type><keep_umask/><listen>unix:path=%s</listen><auth>EXTERNAL</auth>"
                '<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>'
                '<allow own="*"/></policy></busconfig>\n' % socket)
    env = processes.guarded()
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    log = open(os.path.join(folder, "session-bus.log"), "wb")
    processes.add(subprocess.Popen(["dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config], env=env,
                                   stdout=log, stderr=log, stdin=subprocess.DEVNULL))
    check(wait_until(lambda: os.path.exists(socket), 60, 0.05), "the session bus did not start (%s)" % log.name)
    return "unix:path=" + socket


class Display:
    """Xvfb of its own with openbox, so that no other journey's windows take the keyboard."""

    def __init__(self, processes, folder, size="1280x800", monitors=(), dpi=None):
        """monitors: (name, x, y, width, height) of each monitor the desktop makes of the one wide
        screen (RandR 1.5 monitors, as `xrandr --setmonitor` sets them), the primary one's name
        starting with "*"; none: the screen is one monitor. dpi: the desktop's Xft.dpi (192 for a
        scale of 200 %)."""
        self.processes = processes
        if not all(have(tool) for tool in ("Xvfb", "openbox", "xdotool", "xwininfo")):
            raise Skip("Xvfb, openbox, xdotool and xwininfo are needed (scripts/setup.sh)")
        if monitors and not have("xrandr"):
            raise Skip("xrandr is needed for a desktop of several monitors (scripts/setup.sh: x11-xserver-utils)")
        if dpi and not have("xrdb"):
            raise Skip("xrdb is needed for a desktop's scale (scripts/setup.sh: x11-xserver-utils)")
        read, write = os.pipe()
        log = open(os.path.join(folder, "xvfb.log"), "wb")
        # Monitors and resources are kept by the server only while some client is connected, unless
        # it never resets: between xrandr or xrdb and the window manager there is none.
        self.xvfb = processes.add(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", size + "x24", "-nolisten", "tcp",
             "+extension", "XTEST"] + (["-noreset"] if monitors or dpi else []), pass_fds=(write,), stdout=log, stderr=log,
            stdin=subprocess.DEVNULL, env=processes.guarded()))
        os.close(write)
        number = b""
        end = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < end:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            raise Failure("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        for n, (name, x, y, width, height) in enumerate(monitors):
            # The first monitor takes the screen's one output, so that the server drops the monitor
            # it made of that output; millimetres at 96 dpi.
            geometry = "%d/%dx%d/%d+%d+%d" % (width, width * 254 // 960, height, height * 254 // 960, x, y)
            done = subprocess.run(["xrandr", "--setmonitor", name, geometry, "screen" if n == 0 else "none"],
                                  env=processes.guarded(dict(os.environ, DISPLAY=self.name)),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
            if done.returncode != 0:
                raise Failure("xrandr --setmonitor %s %s: %s" % (name, geometry, done.stderr.decode(errors="replace")))
        if dpi:
            resources = os.path.join(folder, "xresources")
            with open(resources, "w", encoding="utf-8") as f:
                f.write("Xft.dpi: %d\n" % dpi)
            subprocess.run(["xrdb", "-nocpp", "-merge", resources], env=processes.guarded(dict(os.environ, DISPLAY=self.name)),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        wm_log = open(os.path.join(folder, "openbox.log"), "wb")
        env = processes.guarded(dict(os.environ, DISPLAY=self.name))
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        # No key bindings of the window manager's own: openbox's defaults grab keys (Super+F1
        # among them) that the program's global hot keys want.
        rc = os.path.join(folder, "openbox-rc.xml")
        with open(rc, "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc">'
                    '<focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>'
                    '<keyboard></keyboard><mouse></mouse></openbox_config>\n')
        # The window manager owns the screen once it sets _NET_SUPPORTING_WM_CHECK. On a loaded
        # machine openbox now and then fails to open a display that has just started: without a
        # window manager nothing is focused, minimised or framed, and a journey would fail far from
        # the cause. It is started again, and a desktop that never gets one is a failure here.
        for _ in range(3):
            wm = processes.add(subprocess.Popen(["openbox", "--sm-disable", "--config-file", rc], env=env, stdout=wm_log,
                                                stderr=wm_log, stdin=subprocess.DEVNULL))
            if not have("xprop"):
                break
            managed = lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(["xprop", "-root"])
            wait_until(lambda: wm.poll() is not None or managed(), LONG_WAIT, 0.05)
            if wm.poll() is None and managed():
                break
            if wm.poll() is None:
                raise Failure("openbox runs on %s but does not manage its screen (%s)" % (self.name, wm_log.name))
        else:
            raise Failure("openbox did not start on %s (%s)" % (self.name, wm_log.name))
        self.bus_address = session_bus(processes, folder)

    def env(self):
        return self.processes.guarded(dict(os.environ, DISPLAY=self.name))

    def run(self, args, timeout=60):
        try:
            done = subprocess.run(args, env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  timeout=timeout)
        except subprocess.TimeoutExpired:
            return ""
        return done.stdout.decode("utf-8", "replace").strip()

    def xdo(self, *args):
        return self.run(["xdotool"] + list(args))

    def windows(self, name):
        """Visible windows whose title matches the regular expression name."""
        out = self.xdo("search", "--onlyvisible", "--name", name)
        return [w for w in out.splitlines() if w.strip()]

    def window(self, name, timeout=LONG_WAIT):
        found = wait_until(lambda: self.windows(name), timeout, 0.3)
        return found[0] if found else None

    def title(self, window):
        return self.xdo("getwindowname", window)

    def keys(self, *keys, times=1):
        for _ in range(times):
            self.xdo("key", "--delay", "50", *keys)

    def type(self, text):
        self.xdo("type", "--delay", "30", text)

    def focus(self, window, timeout=30.0):
        """Gives window the keyboard focus, as a click on its title bar would."""
        def focused():
            self.xdo("windowactivate", "--sync", window)
            self.xdo("windowfocus", "--sync", window)
            return self.xdo("getwindowfocus") == window
        return wait_until(focused, timeout, 0.5)

    def focus_for_keys(self, window):
        """Gives window the keyboard focus for keys that follow; fails when it does not take it,
        rather than typing into whichever window has it."""
        if not window:
            raise Failure("no window to give the keyboard focus to")
        if not self.focus(window, LONG_WAIT):
            focused = self.xdo("getwindowfocus")
            raise Failure("window %r (%s) did not take the keyboard focus; it is on %r (%s)"
                          % (self.title(window), window, self.title(focused), focused))

    def frame(self, window):
        """The window the window manager put window in (its frame), or window itself when it is
        not managed (a pop-up)."""
        tree = self.run(["xwininfo", "-children", "-id", str(window)])
        parent = re.search(r"Parent window id: (0x[0-9a-f]+)", tree)
        root = re.search(r"Root window id: (0x[0-9a-f]+)", tree)
        if not parent or (root and parent.group(1) == root.group(1)):
            return str(window)
        return str(int(parent.group(1), 16))

    def pointer_to(self, window, x, y):
        """Puts the pointer at x, y of window and returns once the X server finds it over that
        window, not over one that covers the place or where the window was before it moved.
        Only the move is repeated, and the raise of window while another covers the place: a
        window the program brought forward after the test gave this one the keys (a viewer window
        sized to the shared screen) stays over it until the user brings this one forward."""
        owners = {str(window), self.frame(window)}

        def under():
            self.xdo("mousemove", "--window", str(window), str(int(x)), str(int(y)))
            shell = self.xdo("getmouselocation", "--shell")
            found = dict(line.split("=", 1) for line in shell.splitlines() if "=" in line)
            if found.get("WINDOW") not in owners:
                self.xdo("windowraise", str(window))
            return found.get("WINDOW")
        if not wait_until(lambda: under() in owners, LONG_WAIT, 0.2):
            over = under()
            raise Failure("the pointer at %d,%d of %r (%s) is over %r (%s)"
                          % (x, y, self.title(window), window, self.title(over), over))

    def click(self, window, x, y, button=1, held=None):
        """One click at x, y of window, once the pointer is over it; held: a modifier key
        pressed around the click."""
        self.pointer_to(window, x, y)
        args = ["click", str(button)]
        if held:
            args = ["keydown", held] + args + ["keyup", held]
        self.xdo(*args)

    def screenshot(self, window, path):
        """A picture of one window (or "root") as PNG; True when it was written."""
        if not have("import"):
            return False
        # -screen: read from the root window, so that dialogs, menus and bubbles over the window
        # show as they are on the screen instead of as black boxes.
        self.run(["import", "-screen", "-window", window, path])
        return os.path.exists(path)


class Service:
    """The fake web service: command replies from a folder of files and from scripted entries."""

    def __init__(self, processes, folder, commands=None, replies=None):
        self.folder = folder
        self.log = os.path.join(folder, "service-log")
        self.replies = os.path.join(folder, "replies")
        os.makedirs(self.log, exist_ok=True)
        os.makedirs(self.replies, exist_ok=True)
        for name, text in (replies or {}).items():
            with open(os.path.join(self.replies, name + ".xml"), "w", encoding="utf-8") as f:
                f.write(text)
        self.store = os.path.join(folder, "service-store")
        os.makedirs(self.store, exist_ok=True)
        args = [sys.executable, os.path.join(FIXTURES, "fakeservice.py"), "--log-dir", self.log,
                "--replies", self.replies, "--store-dir", self.store, "--lifetime", "900"]
        if commands:
            path = os.path.join(folder, "commands.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(commands, f)
            args += ["--commands", path]
        args += getattr(self, "extra_args", [])
        self.process = processes.add(subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                                      stdin=subprocess.DEVNULL, env=processes.guarded()))
        self.port = read_port_lines(self.process, ["PORT"])["PORT"]
        self.url = "http://127.0.0.1:%d" % self.port

    def queries(self, word=None):
        try:
            with open(os.path.join(self.log, "queries.log"), encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        return [l for l in lines if word is None or ("command=" + word) in l]

    def stored(self):
        """The files uploaded to the service, name to bytes."""
        out = {}
        for name in sorted(os.listdir(self.store)):
            with open(os.path.join(self.store, name), "rb") as f:
                out[name] = f.read()
        return out

    def heads(self):
        """The raw request heads the service received, in order."""
        out = []
        for name in sorted(os.listdir(self.log)):
            if name.endswith(".head"):
                with open(os.path.join(self.log, name), "rb") as f:
                    out.append(f.read().decode("utf-8", "replace"))
        return out


class DataServer:
    """The data-server fixture, telling joined clients about each other."""

    def __init__(self, processes, folder):
        self.out = open(os.path.join(folder, "data_server.log"), "wb")
        self.process = processes.add(subprocess.Popen(
            [sys.executable, os.path.join(FIXTURES, "data_server.py"), "--announce", "--verbose"],
            stdout=subprocess.PIPE, stderr=self.out, stdin=subprocess.DEVNULL, env=processes.guarded()))
        ports = read_port_lines(self.process, ["PORT", "CONTROL"])
        self.port = ports["PORT"]
        self.control = ports["CONTROL"]
        # The verbose log must keep flowing, or the fixture blocks on a full pipe.
        import threading
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        for line in self.process.stdout:
            self.out.write(line)
            self.out.flush()

    def command(self, line):
        import socket
        with socket.create_connection(("127.0.0.1", self.control), timeout=10) as s:
            s.sendall(line.encode() + b"\n")
            data = b""
            while not data.endswith(b"\n"):
                chunk = s.recv(4096)
                if not chunk:
                    break
                data += chunk
        return data.decode().strip()

    def joined(self):
        answer = self.command("CONNS")
        if not answer.startswith("OK"):
            return 0
        return sum(1 for c in answer.split()[1:] if c.endswith(":1") and ":control:" in c)

    def count(self, packet_class, kind=""):
        answer = self.command(("COUNT %d %s" % (packet_class, kind)).strip())
        try:
            return int(answer.split()[1])
        except (IndexError, ValueError):
            return 0


class Phone:
    """The scripted IAX2 telephone (iax2_phone_peer.py): the lines it prints, commands on its input."""

    def __init__(self, processes, folder, name="phone", args=(), script="iax2_phone_peer.py"):
        import threading
        self.out = open(os.path.join(folder, "%s-peer.log" % name), "wb")
        self.process = processes.add(subprocess.Popen(
            [sys.executable, os.path.join(FIXTURES, script)] + list(args),
            stdout=subprocess.PIPE, stderr=self.out, stdin=subprocess.PIPE, env=processes.guarded()))
        self.port = read_port_lines(self.process, ["PORT"])["PORT"]
        self._lines = []
        self._lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            self.out.write(raw)
            self.out.flush()
            with self._lock:
                self._lines.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def lines(self):
        with self._lock:
            return list(self._lines)

    def wait_line(self, prefix, contains="", timeout=LONG_WAIT, after=0):
        found = wait_until(lambda: [l for l in self.lines()[after:] if l.startswith(prefix) and contains in l],
                           timeout, 0.1)
        check(found, "the phone peer printed no %r line:\n%s" % (prefix + " " + contains, "\n".join(self.lines()[-40:])))
        return found[0]

    def command(self, line):
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()


def session_reply(data_port, alias, client_guid):
    """The service's answer to a lookup of the access code 123456789, for one user."""
    return ("<zorbeth><pin>123456789</pin><voippin>4242</voippin><title>Weekly planning</title>"
            "<ipdns>127.0.0.1</ipdns><ip>127.0.0.1</ip><port>%d</port><l>1</l><pr>1</pr><pu>1</pu>"
            "<guid>{0f8fad5b-d9cb-469f-a165-70867728950e}</guid>"
            "<clientGuid>%s</clientGuid><alias>%s</alias></zorbeth>") % (data_port, client_guid, alias)


def account_reply(user, password, first="Ada"):
    with open(os.path.join(FIXTURES, "api", "validateLogin.xml"), encoding="utf-8") as f:
        text = f.read()
    text = text.replace("<username>ada@example.org</username>", "<username>%s</username>" % user)
    text = text.replace("<password>s3cret pass</password>", "<password>%s</password>" % password)
    return text.replace("<firstname>Ada</firstname>", "<firstname>%s</firstname>" % first)


# The service's built-in addresses are this machine in every profile a journey makes, in hidden
# settings a user never sees: the test server that every start probes, and, for a profile the
# journey leaves empty (a first start), the web service (a port where nothing answers, until the
# user types the fake service's address).
# Servers the program reaches on its own: the network test's and the phone's voice server (the
# phone starts without a sound device too, and registers).
LOCAL_ENDPOINTS = {"custom_testserver_dns": "127.0.0.1", "pref_voipServerAddress": "127.0.0.1"}
FIRST_START_SERVICE = "http://127.0.0.1:1"


def scramble(text):
    import base64
    return base64.b64encode(bytes(b ^ 0x5A for b in text.encode("utf-8"))).decode("ascii")


class User:
    """One person at one machine: a display, a home with XDG folders, and the program."""

    KEYRING_PASSWORD = "journey-keyring"

    def __init__(self, journey, name, display=None, env=None):
        """env: variables of the program's environment beside the user's folders (a desktop's
        scale: QT_SCALE_FACTOR)."""
        self.journey = journey
        self.name = name
        self.extra_env = dict(env or {})
        self.home = os.path.join(journey.folder, name)
        for sub in ("config", "data", "runtime", "cache"):
            os.makedirs(os.path.join(self.home, sub), exist_ok=True)
        os.chmod(os.path.join(self.home, "runtime"), 0o700)
        self.display = display or Display(journey.processes, self.home)
        self.program = None
        self.log_path = None
        self.runs = 0
        # Answers the program's message-box test mode gives instead of a box's default, in the
        # log's shape: "<beginning of the box's text> -> <button>", or "-> held" for a box shown
        # and left to the keys the journey presses.
        self.dialog_answers = []
        # Settings of the user's own beside the ones a journey writes (HideMe=false).
        self.extra_settings = {}

    @property
    def ini(self):
        return os.path.join(self.home, "config", "Zorbeth", "Telarix.conf")

    def env(self):
        env = self.display.env()
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"), XDG_RUNTIME_DIR=os.path.join(self.home, "runtime"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"), QT_QPA_PLATFORM="xcb", TELARIX_DIALOG_TEST="1",
                   TELARIX_STALL_WATCH="50")
        env.update(self.extra_env)
        if self.dialog_answers:
            env["TELARIX_DIALOG_ANSWERS"] = "\n".join(self.dialog_answers)
        env["DBUS_SESSION_BUS_ADDRESS"] = self.display.bus_address
        env.pop("SESSION_MANAGER", None)
        return env

    def write_settings(self, values):
        """Settings as an earlier run would have left them (the service address and such)."""
        os.makedirs(os.path.dirname(self.ini), exist_ok=True)
        values = dict(LOCAL_ENDPOINTS, **values)
        values.update(self.extra_settings)
        lines = ["[General]"] + ["%s=%s" % kv for kv in values.items()]
        with open(self.ini, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        os.chmod(self.ini, 0o600)

    def guest_settings(self, service, extra=None):
        self.write_settings(dict({"custom_webserver_url": service.url, "custom_dataIp": "127.0.0.1",
                                  "pref_loginGuid": scramble("{%s}" % _uuid()), "pref_loginKey": "4711"},
                                 **(extra or {})))

    def start(self, args=(), keyring=False, hold_keyring=False, locked_keyring=False):
        """Starts the program; with keyring, inside a private session bus with an unlocked keyring.
        With hold_keyring, the keyring daemon is stopped (SIGSTOP) before the program starts, as a
        loaded login or the keyring's own prompt holds it up, until release_keyring. With
        locked_keyring, inside a private session bus that starts the keyring daemon when it is
        first asked, as a desktop whose login did not unlock it: a stored keyring stays locked and
        asks for its password, a home without one asks for the password of a new one."""
        self.runs += 1
        if not os.path.exists(self.ini):
            self.write_settings({"custom_webserver_url": FIRST_START_SERVICE})
        self.log_path = os.path.join(self.home, "program-%d.log" % self.runs)
        log = open(self.log_path, "wb")
        command = [self.journey.program] + list(args)
        if keyring or locked_keyring:
            if not (have("dbus-run-session") and have("gnome-keyring-daemon")):
                raise Skip("dbus-run-session and gnome-keyring-daemon are needed for the keyring")
        if locked_keyring:
            if not (os.path.exists("/usr/libexec/gcr-prompter") or have("gcr-prompter")):
                raise Skip("gcr-prompter (package gcr) is needed for the keyring's prompts")
            command = ["dbus-run-session", "--"] + command
        elif keyring:
            script = ("echo %s | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 90; "
                      % self.KEYRING_PASSWORD)
            if hold_keyring:
                if not have("dbus-send"):
                    raise Skip("dbus-send is needed to find the keyring daemon")
                # The daemon is the owner of the Secret Service's name on this session bus.
                script += ("for i in $(seq 100); do pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                           "/org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID "
                           "string:org.freedesktop.secrets 2>/dev/null | sed -n 's/^ *uint32 //p'); "
                           "[ -n \"$pid\" ] && break; sleep 0.1; done; [ -n \"$pid\" ] || exit 91; "
                           "kill -STOP \"$pid\" || exit 91; echo \"$pid\" > %s; ") % self.keyring_pid_file
                if os.path.exists(self.keyring_pid_file):
                    os.remove(self.keyring_pid_file)
                self.journey.cleanups.append(lambda: self.release_keyring(wait=False))
            script += "exec \"$@\""
            command = ["dbus-run-session", "--", "sh", "-c", script, "sh"] + command
        self.program = self.journey.processes.add(subprocess.Popen(
            command, env=self.env(), stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
            cwd=self.home))
        self.program_pid = self.program.pid
        return self.program

    def end_session_bus(self):
        """Ends the private session bus of start(keyring=True) under the running program, as the
        end of a desktop session does."""
        daemons = [pid for pid in children_of(self.program.pid) if process_name(pid) == "dbus-daemon"]
        check(daemons, "%s: no session bus daemon runs" % self.name)
        for pid in daemons:
            os.kill(pid, signal.SIGTERM)

    @property
    def keyring_pid_file(self):
        return os.path.join(self.home, "keyring.pid")

    def release_keyring(self, wait=True):
        """Lets the keyring daemon that start(hold_keyring=True) stopped go on (SIGCONT)."""
        if wait:
            check(wait_until(lambda: os.path.exists(self.keyring_pid_file), LONG_WAIT, 0.1),
                  "%s: the keyring daemon was not held:\n%s" % (self.name, self.tail(3000)))
        elif not os.path.exists(self.keyring_pid_file):
            return
        try:
            with open(self.keyring_pid_file, encoding="ascii") as f:
                os.kill(int(f.read().strip()), signal.SIGCONT)
        except (OSError, ValueError):
            pass
        os.remove(self.keyring_pid_file)

    def stacks(self):
        """The main thread's stack of each running program of this user (gdb, where installed): a
        program that waits for something that never comes says here what it waits for."""
        if not self.program or self.program.poll() is not None or not have("gdb"):
            return ""
        out = []
        for pid in program_pids(self.program.pid, os.path.basename(self.journey.program)):
            try:
                done = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread 1", "-ex", "bt 30"],
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
            except subprocess.TimeoutExpired:
                continue
            frames = []
            for line in done.stdout.decode("utf-8", "replace").splitlines():
                # "thread 1" prints the first frame once more
                if line.startswith("#") and line not in frames:
                    frames.append(line)
            out.append("\n    main thread of %d:\n    %s" % (pid, "\n    ".join(frames)))
        return "".join(out)

    def log(self):
        if not self.log_path:
            return ""
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def tail(self, chars=3000, after=0):
        """The end of the program's log (from offset after) for a failure's message, without the
        stall watch's lines."""
        return without_stalls(self.log()[after:])[-chars:]

    def wait_log(self, text, timeout=LONG_WAIT, after=0):
        """Waits until the program's log (from offset after) holds text (a string or a compiled pattern)."""
        def found():
            tail = self.log()[after:]
            if hasattr(text, "search"):
                return text.search(tail)
            return text in tail
        end = time.monotonic() + timeout
        while True:
            result = found()
            if result:
                return result
            if self.program.poll() is not None or time.monotonic() >= end:
                result = found()
                if result:
                    return result
                raise Failure("%s: no %r in the log:\n%s%s" % (self.name, getattr(text, "pattern", text), self.tail(4000),
                                                               self.stacks()))
            time.sleep(0.05)

    def main_window(self, timeout=LONG_WAIT):
        window = self.display.window("^(KN |Ada$|Bob$)", timeout)
        check(window, "%s: the main window did not appear:\n%s" % (self.name, self.tail(4000)))
        return window

    def quit(self, timeout=LONG_WAIT):
        """Ends the program as the desktop does (a termination signal) and checks its end."""
        if self.program is None:
            return
        pid = self.program.pid
        if self.program.poll() is None:
            if self.program.args[0] == "dbus-run-session":
                # The program is the shell's exec, a child of dbus-run-session beside the bus's
                # daemon, which stays until the program has ended, as a session bus does.
                for child in program_pids(pid, os.path.basename(self.journey.program)):
                    os.kill(child, signal.SIGTERM)
            else:
                os.kill(pid, signal.SIGTERM)
            try:
                self.program.wait(timeout)
            except subprocess.TimeoutExpired:
                self.program.kill()
                raise Failure("%s: the program did not end on SIGTERM" % self.name)
        self.journey.collect_stalls(self)
        self.expect_clean()

    def expect_clean(self):
        text = self.log()
        for mark in SANITIZER_MARKS:
            check(mark not in text, "%s: %s in the log:\n%s" % (self.name, mark, without_stalls(text)[-6000:]))


def process_stats():
    """(pid, the fields of /proc/<pid>/stat after the command name: state, parent, process
    group, ...) of every process."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name, encoding="utf-8", errors="replace") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        yield int(name), fields


def process_name(pid):
    try:
        with open("/proc/%d/comm" % pid, encoding="utf-8", errors="replace") as f:
            return f.read().strip()
    except OSError:
        return ""


def children_of(pid):
    """The process ids whose parent is pid (from /proc)."""
    return [child for child, fields in process_stats() if int(fields[1]) == pid]


def group_of(pgid):
    """The processes of process group pgid that still run (a zombie has ended already)."""
    return [member for member, fields in process_stats() if fields[0] != "Z" and int(fields[2]) == pgid]


def _uuid():
    import uuid
    return str(uuid.uuid4())


class Journey:
    """The state of one journey: its folder, processes, figures and notes."""

    def __init__(self, name, program, keep=False, shots=None):
        self.name = name
        self.shots = shots
        self.program = program
        self.folder = tempfile.mkdtemp(prefix="telarix-e2e-%s-" % name)
        self.processes = Processes(os.path.join(self.folder, "lookups.txt"))
        self.figures = {}
        self.stalls = []
        self.notes = []
        self.keep = keep
        # Run first when the journey ends, however it ends (a held keyring daemon goes on).
        self.cleanups = []

    def shot(self, user, window, name):
        """With --screenshots, a picture of window as docs would show it (name.png)."""
        if not self.shots or not window:
            return
        os.makedirs(self.shots, exist_ok=True)
        time.sleep(1.0)  # the window manager's placement and the first paint
        if not user.display.screenshot(window, os.path.join(self.shots, name + ".png")):
            self.note("no picture %s (ImageMagick's import is needed)" % name)

    def check_lookups(self):
        """Fails the journey when a process it started asked for a name off the machine."""
        lines = self.processes.looked_up()
        check(not lines, "names were looked up off the machine (pid, program, call, name):\n" + "\n".join(lines))

    def figure(self, name, seconds):
        self.figures[name] = seconds

    def note(self, text):
        self.notes.append(text)

    def collect_stalls(self, user):
        for match in STALL.finditer(user.log()):
            self.stalls.append(int(match.group(1)))

    def close(self):
        for cleanup in self.cleanups:
            try:
                cleanup()
            except Exception:  # the journey's own outcome is what counts
                pass
        self.processes.stop_all()
        if not self.keep:
            shutil.rmtree(self.folder, ignore_errors=True)


class PresenceService(Service):
    """The fake service answering presence requests too: events are its first presence replies
    (XML texts), in order; every later presence request gets an empty event list."""

    def __init__(self, processes, folder, events, commands=None, replies=None):
        path = os.path.join(folder, "presence.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(events, f)
        self.extra_args = ["--presence", path]
        super().__init__(processes, folder, commands=commands, replies=replies)

    def presence_requests(self):
        """(number, command, raw head) of each presence request, in the order they arrived."""
        found = []
        for name in os.listdir(self.log):
            match = re.match(r"request-(\d+)\.head$", name)
            if not match:
                continue
            with open(os.path.join(self.log, name), "rb") as f:
                head = f.read().decode("utf-8", "replace")
            command = re.search(r"[?&]command=(presence\.\w+)", head.split("\r\n", 1)[0])
            if command:
                found.append((int(match.group(1)), command.group(1), head))
        return sorted(found)
