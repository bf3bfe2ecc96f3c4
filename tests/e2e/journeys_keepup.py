"""Steps of the screen sharing journey that check the viewer keeps up with the presenter's screen:
a window that changes ten times a second, typing, a photograph with text, a slow data link."""

import os
import subprocess
import sys
import threading
import time

from e2elib import LONG_WAIT, SOURCE, check, children_of, process_name, wait_until
from journeys import psnr, root_pixels, xwd_pixels

SCENES = os.path.join(SOURCE, "tests", "fixtures", "sharing_scenes.py")
# The colours of the changing window, in the fixture's order, and its last colour.
PALETTE = [(0xe0, 0, 0), (0, 0xc0, 0), (0, 0, 0xe0), (0xe0, 0xe0, 0), (0, 0xe0, 0xe0), (0xe0, 0, 0xe0),
           (0xff, 0xff, 0xff), (0, 0, 0)]
LAST = (0xff, 0x80, 0x00)


class Scene:
    """A window of sharing_scenes.py on the presenter's display, its place in the presenter's root
    window and in the viewer's picture."""

    def __init__(self, j, user, mode, size, at, extra=()):
        self.lines = []
        self.process = j.processes.add(subprocess.Popen(
            [sys.executable, SCENES, mode, "--geometry", "%dx%d+%d+%d" % (size + at)] + list(extra),
            env=user.display.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL))
        threading.Thread(target=self._read, daemon=True).start()
        self.window = user.display.window("^Scene %s$" % mode, 60)
        check(self.window and wait_until(lambda: "READY" in self.lines, 60, 0.1),
              "the %s window did not open on %s's display" % (mode, user.name))
        geometry = user.display.xdo("getwindowgeometry", "--shell", self.window)
        placed = dict(line.split("=", 1) for line in geometry.splitlines() if "=" in line)
        self.root = (int(placed["X"]), int(placed["Y"]), size[0], size[1])

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.decode(errors="replace").strip())

    def end(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class PixelReader:
    """Reads a few pixels of a window straight from its X server (libX11 through ctypes), a
    thousand times quicker than a dump with xwd: quick enough to see each picture a window shows."""

    def __init__(self, display, window):
        import ctypes
        x = self.x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XGetImage.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetPixel.restype = ctypes.c_ulong
        x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A read while the window is being resized fails with an X error, which must not end the
        # journey's process: such a look finds nothing.
        self.handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda *_: 0)
        x.XSetErrorHandler(self.handler)
        self.display = x.XOpenDisplay(display.name.encode())
        check(self.display, "cannot open %s" % display.name)
        self.window = int(window)

    def colour(self, area):
        """(red, green, blue) averaged over five points of area (x, y, width, height) of the
        window, or None."""
        x, y, w, h = area
        image = self.x.XGetImage(self.display, self.window, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        points = [(w // 2, h // 2)] + [(w * a // 4, h * b // 4) for a in (1, 3) for b in (1, 3)]
        values = [self.x.XGetPixel(image, px, py) for px, py in points]
        self.x.XDestroyImage(image)
        return tuple(sum((v >> shift) & 0xFF for v in values) // len(values) for shift in (16, 8, 0))

    def close(self):
        self.x.XCloseDisplay(self.display)


def resident_kib(pid):
    """The resident memory of the telarix process pid is or starts, in KiB (0: not found)."""
    for candidate in [pid] + children_of(pid):
        if process_name(candidate) == "telarix":
            with open("/proc/%d/status" % candidate) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
    return 0


def nearest(colour, choices, tolerance=48):
    """The index of the choice colour is within tolerance of in every channel, or None."""
    for i, choice in enumerate(choices):
        if all(abs(a - b) <= tolerance for a, b in zip(colour, choice)):
            return i
    return None


def sharing_keeps_up(j, ada, bob, remote, place, data, ada_call):
    """A presents to B; remote is B's remote-screen window, place where A's primary monitor
    (ADA_PRIMARY in journeys.py) sits in it, one pixel for one."""
    from journeys import ADA_PRIMARY
    px, py = ADA_PRIMARY[:2]
    left, top = place

    def in_picture(area, inset=0):
        x, y, w, h = area
        return (left + x - px + inset, top + y - py + inset, w - 2 * inset, h - 2 * inset)

    def seen(area, name, inset=0):
        return xwd_pixels(bob.display, j.folder, name, remote, in_picture(area, inset))

    # A's pointer rests on the other monitor: B's window draws A's pointer over the picture.
    ada.display.xdo("mousemove", "20", "20")

    # A window that changes ten times a second reaches B as a run of distinct pictures, not one
    # picture now and then. How many a second belongs to the bench: a loaded machine shows fewer,
    # so B is watched until it has seen six changes, with a bound such a machine meets.
    colours = Scene(j, ada, "colours", (200, 150), (px + 600, py + 80))
    bob.display.xdo("windowraise", remote)
    reader = PixelReader(bob.display, remote)
    names = []
    changes = 0
    started = time.monotonic()
    while changes < 6 and time.monotonic() - started < 20.0:
        colour = reader.colour(in_picture(colours.root, 20))
        if colour:
            name = nearest(colour, PALETTE)
            if name is not None and names and names[-1] != name:
                changes += 1
            if name is not None:
                names.append(name)
        time.sleep(0.01)
    took = time.monotonic() - started
    colours.end()
    distinct = len(set(names))
    j.note("a window changing 10 times a second: %d distinct pictures and %d changes at B in %.1f s (%d looks)"
           % (distinct, changes, took, len(names)))
    check(distinct >= 3 and changes >= 6, "B saw %d distinct pictures of A's changing window and %d changes "
          "in %.0f s (%d looks)" % (distinct, changes, took, len(names)))

    # What A types into a window of another program shows at B.
    typing = Scene(j, ada, "typing", (420, 80), (px + 160, py + 300))
    check(ada.display.focus(typing.window, 30), "A's typing window did not take the keyboard")
    line = tuple(v + d for v, d in zip(typing.root, (4, 4, -8, -8)))
    ada.display.type("Shared")
    on_a = [None]

    def inked():
        on_a[0] = root_pixels(ada.display, line)
        return on_a[0] is not None and sum(1 for v in on_a[0][2][::3] if v < 80) > 100
    check(wait_until(inked, 30, 0.05), "what A typed did not show in A's own window")
    typed_at = time.monotonic()
    match = [0.0]

    def typed_shows():
        shown = seen(typing.root, "b-typing", inset=4)
        # The line without the letters is some 13 dB away from it.
        match[0] = psnr(on_a[0][2], shown[2]) if shown else 0.0
        return match[0] >= 30.0
    # 15 s: an ASan build on a loaded machine; the bench measures the real figure.
    check(wait_until(typed_shows, 15, 0.05), "what A typed did not show at B within 15 s (%.1f dB against A's)"
          % match[0])
    j.figure("typing on A to B's window showing it (s)", time.monotonic() - typed_at)
    typing.end()

    # A photograph with text over it settles exactly at B: its lossy first picture (some 40 dB)
    # is sent again, exactly where a tile's exact form fits the tile's budget, as each of this
    # picture's does.
    photo = Scene(j, ada, "photo", (320, 240), (px + 160, py + 300))
    exact = [0.0]

    def photo_exact():
        screen = root_pixels(ada.display, photo.root)
        shown = seen(photo.root, "b-photo")
        exact[0] = psnr(screen[2], shown[2]) if screen and shown else 0.0
        return exact[0] >= 100.0
    check(wait_until(photo_exact, 30, 0.3), "A's photograph with text is not shown pixel for pixel at B (%.1f dB)"
          % exact[0])
    photo.end()

    # A slow link from A to the data server: a window of costly pictures changes ten times a
    # second for two seconds while the server reads A's data connection at 48 kB a second. A's
    # memory stays bounded (a presenter that kept every picture it grabbed would hold tens of MB
    # more),
    # and once the link catches up B shows the window's last picture.
    connection = [int(f[0]) for f in (c.split(":") for c in data.command("CONNS").split()[1:])
                  if len(f) >= 5 and f[1] == "data" and f[2] == ada_call]
    check(connection, "A's data connection is not at the data server")
    pid = ada.program_pid
    before = resident_kib(pid)
    check(data.command("PACE %d 48000" % connection[0]).startswith("OK"), "the data server did not pace A's link")
    noise = Scene(j, ada, "noise", (480, 360), (px + 200, py + 120), ("--changes", "20"))
    peak = [before]

    def last_shown():
        peak[0] = max(peak[0], resident_kib(pid))
        return "LAST" in noise.lines
    check(wait_until(last_shown, 60, 0.2), "the changing window did not come to its last picture")
    received = int(data.command("RECEIVED %d" % connection[0]).split()[-1])
    check(data.command("PACE %d 0" % connection[0]).startswith("OK"), "the data server did not end the pacing")
    caught_up = time.monotonic()

    def last_at_b():
        peak[0] = max(peak[0], resident_kib(pid))
        colour = reader.colour(in_picture(noise.root, 8))
        return colour is not None and nearest(colour, [LAST], 24) == 0
    check(wait_until(last_at_b, LONG_WAIT, 0.2), "B does not show the last picture of A's window after the slow link")
    j.figure("slow link caught up to B showing the last picture (s)", time.monotonic() - caught_up)
    grown = (peak[0] - before) // 1024
    backlog = int(data.command("RECEIVED %d" % connection[0]).split()[-1]) - received
    j.note("A's resident memory over the slow link: %d MiB before, %d MiB more at most; the server read %d bytes "
           "while pacing and %d more until B showed the last picture" % (before // 1024, grown, received, backlog))
    check(before > 0 and grown <= 48, "A's resident memory grew by %d MiB over the slow link" % grown)
    noise.end()
    reader.close()
