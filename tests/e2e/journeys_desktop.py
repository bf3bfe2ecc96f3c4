"""Journeys about the desktop around a share (registered with the runner in journeys.py): the
sharing outline while the primary monitor changes, and a Wayland desktop without a screen-cast
portal (weston with XWayland)."""

import os
import re
import subprocess

from e2elib import LONG_WAIT, Display, Service, Skip, User, check, have, session_bus, wait_until
from journeys import IDLE_BUTTONS, call_ids, close_call_information, join_one_by_one, journey, two_user_session

PRESENTING = re.compile(r"Gui: Action Buttons: [^\n]*Pause Presentation")
OUTLINE = "^Sharing outline$"


def viewable_geometry(display, window):
    """(x, y, width, height) of a viewable window on the root, or None."""
    info = display.run(["xwininfo", "-id", str(window)])
    if "IsViewable" not in info:
        return None
    values = dict(re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info))
    return tuple(int(values.get(k, -1)) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def under_pointer(display, x, y):
    """The top-level window a click at x, y of the root reaches (the server honours input regions)."""
    display.xdo("mousemove", str(x), str(y))
    shell = display.xdo("getmouselocation", "--shell")
    return dict(line.split("=", 1) for line in shell.splitlines() if "=" in line).get("WINDOW")


def present_alone(user, data):
    """Start Presenting (Alt+S) from the main window, the data server grants it. The main window,
    which has the keyboard then, is returned."""
    window = user.main_window(10)
    user.wait_log(re.compile(r"Gui: Action Buttons: [^\n]*Start Presenting"), 60)
    # The call information window that joining opens would take the keys.
    close_call_information(user)
    user.display.focus_for_keys(window)
    mark = len(user.log())
    user.display.keys("alt+s")
    user.wait_log("Request presentation?", 60, after=mark)
    check(data.command("GRANT %s KMRP 0" % call_ids(data)[0]).startswith("OK"), "the data server did not grant")
    user.wait_log(PRESENTING, 60, after=mark)
    return window


def monitor_arg(x, y, width, height):
    # millimetres at 96 dpi, as e2elib's Display makes them
    return "%d/%dx%d/%d+%d+%d" % (width, width * 254 // 960, height, height * 254 // 960, x, y)


@journey(14, "outline_follows_primary")
def outline_follows_primary(j):
    """A presents on a desktop of two monitors, the primary on the right. The red outline stands
    round the primary monitor, and round the new primary at every change while A presents (the
    left monitor made primary, resized, the right one primary again), as the X server places its
    windows; it never takes the keyboard from A's main window, nor a click on the ring."""
    if not all(have(tool) for tool in ("xrandr", "xwininfo", "xdotool")):
        raise Skip("xrandr, xwininfo and xdotool are needed (scripts/setup.sh)")
    service, data = two_user_session(j)
    home = os.path.join(j.folder, "ada")
    os.makedirs(home, exist_ok=True)
    ada = User(j, "ada", Display(j.processes, home, size="1824x768",
                                 monitors=(("L", 0, 0, 800, 600), ("*R", 800, 0, 1024, 768))))
    ada.dialog_answers = ["Show desktop to everyone in session? -> Yes"]
    d = ada.display
    join_one_by_one(service, data, (ada,))
    window = present_alone(ada, data)

    # A monitor set again under its name is refused by the server: each change deletes the
    # monitor and sets it anew.
    steps = [
        ("at the start", None, "*R", (800, 0, 1024, 768)),
        ("the left monitor made primary", ("L", "*L", (0, 0, 800, 600), "screen"), "*L", (0, 0, 800, 600)),
        ("the primary monitor resized", ("L", "*L", (0, 0, 720, 560), "screen"), "*L", (0, 0, 720, 560)),
        ("the right monitor primary again", ("R", "*R", (800, 0, 1024, 768), "none"), "*R", (800, 0, 1024, 768)),
    ]
    for what, change, marked, primary in steps:
        if change:
            mark = len(ada.log())
            name, new_name, rect, output = change
            d.run(["xrandr", "--delmonitor", name])
            d.run(["xrandr", "--setmonitor", new_name, monitor_arg(*rect), output])
            listed = d.run(["xrandr", "--listmonitors"])
            check(re.search(r"\s%s %s" % (re.escape(marked), re.escape(monitor_arg(*rect))), listed),
                  "%s: xrandr did not make it:\n%s" % (what, listed))
            ada.wait_log("Presentation: the outline follows the monitors", LONG_WAIT, after=mark)
        seen = [None]

        def round_primary():
            windows = d.windows(OUTLINE)
            seen[0] = [viewable_geometry(d, w) for w in windows]
            return windows if seen[0] == [primary] else None
        outline = wait_until(round_primary, LONG_WAIT, 0.3)
        check(outline, "%s: the outline stands at %s, not round the primary monitor %s:\n%s"
              % (what, seen[0], primary, ada.tail(3000)))
        focus = d.xdo("getwindowfocus")
        check(focus == window, "%s: the keyboard went from the main window %s to %s (%s)"
              % (what, window, focus, d.title(focus)))
        x, y, width, height = primary
        for point in ((x, y + height // 2), (x + width - 1, y + height // 3), (x + width // 3, y + height - 1)):
            over = under_pointer(d, *point)
            check(over not in outline, "%s: a click at %d,%d on the ring lands on the outline" % ((what,) + point))
    ada.quit()


class WestonDisplay(Display):
    """weston's headless desktop with XWayland and no portals, in a runtime folder of its own:
    the program runs on XWayland's display with WAYLAND_DISPLAY set, as on a Wayland desktop.
    weston is its window manager (its own X window manager) and ends XWayland when it ends."""

    def __init__(self, processes, folder, width=1280, height=800):
        if not all(have(tool) for tool in ("weston", "Xwayland", "xdotool", "xwininfo")):
            raise Skip("weston, Xwayland, xdotool and xwininfo are needed (scripts/setup.sh: weston, xwayland)")
        self.processes = processes
        self.size = (width, height)
        self.runtime = os.path.join(folder, "weston-runtime")
        os.makedirs(self.runtime, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        socket = "telarix-weston"
        self.wayland = os.path.join(self.runtime, socket)
        log = os.path.join(folder, "weston.log")
        env = processes.guarded(dict(os.environ, XDG_RUNTIME_DIR=self.runtime))
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(name, None)
        out = open(os.path.join(folder, "weston.out"), "wb")
        processes.add(subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--xwayland", "--socket=" + socket,
             "--width=%d" % width, "--height=%d" % height, "--idle-time=0", "--log=" + log],
            env=env, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, cwd=folder))

        def listening():
            try:
                with open(log, encoding="utf-8", errors="replace") as f:
                    return re.search(r"xserver listening on display (:\d+)", f.read())
            except FileNotFoundError:
                return None
        found = wait_until(listening, 60, 0.2)
        check(found, "weston did not start XWayland (see %s)" % log)
        self.name = found.group(1)
        self.bus_address = session_bus(processes, folder)

    def env(self):
        env = super().env()
        env.update(WAYLAND_DISPLAY=self.wayland, XDG_SESSION_TYPE="wayland")
        return env


@journey(15, "wayland_without_portals")
def wayland_without_portals(j):
    """The program on weston's XWayland display with WAYLAND_DISPLAY set (a Wayland desktop with no
    portals): it knows the session for one through XWayland, its sharing outline makes no window,
    and it knows that this desktop offers neither global hot keys nor an idle time, which
    Preferences then says."""
    service = Service(j.processes, j.folder)
    home = os.path.join(j.folder, "ada")
    os.makedirs(home, exist_ok=True)
    d = WestonDisplay(j.processes, home)
    ada = User(j, "ada", d)
    ada.guest_settings(service)
    ada.start()
    ada.wait_log(IDLE_BUTTONS)
    ada.wait_log("App: display: Wayland session through XWayland")
    ada.wait_log("Presentation: no outline window on a Wayland session")
    ada.wait_log("Gui: global hot keys are not available on a Wayland session")
    ada.wait_log("Gui: idle detection is not available")
    check(ada.main_window(), "the main window did not appear on XWayland")
    # The outline's windows would exist from its start, shown or not.
    check(not d.xdo("search", "--name", OUTLINE), "an outline window exists on the Wayland desktop")
    ada.quit()
