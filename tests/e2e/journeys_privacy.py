"""The presenter's own windows and the shared picture (registered with the runner in journeys.py)."""

import os
import re
import subprocess
import threading
import time

from e2elib import LONG_WAIT, Display, Failure, Skip, User, check, have, wait_until
from journeys import (chat_choose_last, chat_copy, chat_say, close_call_information, join_one_by_one, joined_calls,
                      journey, pixel_at, popup_menu, psnr, root_pixels, two_user_session, window_size, xwd_pixels)

PRESENTING = re.compile(r"Gui: Action Buttons: [^\n]*Pause Presentation")
GREEN = (0, 255, 0)
MARKER = (0xff, 0x00, 0xff)
# A's screen fits whole in B's remote-screen window; B's larger one shows in A's window from the
# part round B's window and marker on.
A_SCREEN = (1024, 768)
B_SCREEN = (1600, 1000)
# The inside of each screen's marker window (another program's), away from the program's windows
# and inside the part of B's screen that A's window shows.
A_MARKER_AT = (780, 200)
B_MARKER_AT = (320, 250)
REFUSAL = "My private chat is disabled during the presentation."
UNSEEN = b"\x01\x02\x03"
# The chat dock's title, as its own window's once it floats.
CHAT_TITLE = "^(Text )?Chat$"


def near(colour, wanted, tolerance=40):
    return colour is not None and all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def placed(display, window):
    """(x, y, width, height) of a window on the root, and whether it is viewable."""
    info = display.run(["xwininfo", "-id", str(window)])
    values = dict(re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info))
    rect = tuple(int(values.get(k, -1)) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
    return rect, "IsViewable" in info


def share(picture, rect, wanted, inset=3, step=4):
    """The share of the seen samples inside rect (less inset at each edge) near the colour; 0
    when none of rect is seen."""
    width, height, pixels = picture
    x, y, w, h = rect
    xs = range(max(x + inset, 0), min(x + w - inset, width), step)
    ys = range(max(y + inset, 0), min(y + h - inset, height), step)
    samples = [pixel_at(picture, px, py) for px in xs for py in ys
               if pixels[(py * width + px) * 3:(py * width + px) * 3 + 3] != UNSEEN]
    return sum(1 for c in samples if near(c, wanted)) / len(samples) if samples else 0.0


def mean_colour(picture, rect):
    """The mean (red, green, blue) of the seen samples inside rect, or None when none is seen."""
    width, height, pixels = picture
    x, y, w, h = rect
    samples = [pixel_at(picture, px, py) for px in range(max(x, 0), min(x + w, width), 4)
               for py in range(max(y, 0), min(y + h, height), 4)
               if pixels[(py * width + px) * 3:(py * width + px) * 3 + 3] != UNSEEN]
    samples = [c for c in samples if c is not None]
    if not samples:
        return None
    return tuple(sum(c[i] for c in samples) // len(samples) for i in range(3))


def crop(picture, rect):
    width, _, pixels = picture
    x, y, w, h = rect
    return b"".join(pixels[((y + row) * width + x) * 3:((y + row) * width + x + w) * 3] for row in range(h))


# A pixel of the program's windows: all three channels light (Qt's window, button and text field
# backgrounds), which neither the desktops here, the green, the marker nor a compositor's shadow
# over them has. Three bytes of a pixel, blue green red.
LIGHT = re.compile(rb"[\xb0-\xff]{3}")
# What picom paints the desktop with where the desktop names no picture of its own (xsetroot's solid
# colour is none): its grey, which a shadow over the whole screen took down to #202020.
PICOM_DESK = (0x80, 0x80, 0x80)


def light_pixels(picture, rect, besides=()):
    """How many pixels inside rect are light (the program's own colours), and the first one; none
    inside the rectangles besides (where the pointer, drawn in the picture, stood)."""
    width, height, pixels = picture
    x, y, w, h = rect
    count, first = 0, None
    for row in range(max(y, 0), min(y + h, height)):
        start = (row * width + max(x, 0)) * 3
        line = pixels[start:(row * width + min(x + w, width)) * 3]
        at = 0
        while True:
            found = LIGHT.search(line, at)
            if not found:
                break
            if found.start() % 3:
                at = found.start() + 1
                continue
            at = found.start() + 3
            px = max(x, 0) + found.start() // 3
            if any(bx <= px < bx + bw and by <= row < by + bh for bx, by, bw, bh in besides):
                continue
            count += 1
            first = first or (px, row)
    return count, first


def start_compositor(j, display):
    """picom on the display with its default shadows and fading, and no configuration file of the
    machine's: every window gets a shadow, every mapped or unmapped one fades in or out."""
    log = open(os.path.join(j.folder, "picom.log"), "wb")
    picom = j.processes.add(subprocess.Popen(
        ["picom", "--backend", "xrender", "--shadow", "--fading", "--config", "/dev/null"],
        env=display.env(), stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL))
    # picom names the window it owns the compositing manager's selection with.
    check(wait_until(lambda: picom.poll() is None and '"picom"' in display.run(["xwininfo", "-root", "-children"]),
                     30, 0.2), "picom did not start (%s)" % log.name)
    return picom


def open_marker(j, display, at):
    """A window of another program, solid magenta (xlogo); the place of its inside on the screen."""
    j.processes.add(subprocess.Popen(
        ["xlogo", "-geometry", "160x160+%d+%d" % at, "-bg", "#ff00ff", "-fg", "#ff00ff"],
        env=display.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL))
    marker = display.window("^xlogo$", 30)
    check(marker, "xlogo did not open its window")
    check(wait_until(lambda: placed(display, marker)[1], 30, 0.2), "the marker window is not shown")
    return placed(display, marker)[0]


class Viewer:
    """What the viewer's remote-screen window shows of the presenter's monitor, as a picture of
    the monitor's size (UNSEEN where the window shows none of it). The monitor is found in the
    window by its marker window: the first run of the marker's colour is the marker's top left."""

    RUN = re.compile(rb"(?:[\xd0-\xff][\x00-\x40][\xd0-\xff]){24}")

    def __init__(self, j, user, remote, screen, marker):
        self.j, self.user, self.remote, self.screen, self.marker = j, user, remote, screen, marker
        # Where the last look found the marker's top left in the window, for a failure to tell.
        self.found = None

    def look(self, dump_name="view"):
        """dump_name: the dump's file, one for each thread that looks."""
        dump = xwd_pixels(self.user.display, self.j.folder, self.user.name + "-" + dump_name, self.remote)
        if not dump:
            return None
        width, height, pixels = dump
        at = 0
        while True:
            found = self.RUN.search(pixels, at)
            if not found:
                return None
            if found.start() % 3 == 0:
                break
            at = found.start() + 1
        self.found = ((found.start() // 3) % width, (found.start() // 3) // width)
        dx = self.found[0] - self.marker[0]
        dy = self.found[1] - self.marker[1]
        sw, sh = self.screen
        rows = []
        for y in range(sh):
            wy = y + dy
            if wy < 0 or wy >= height:
                rows.append(UNSEEN * sw)
                continue
            left, right = max(0, -dx), min(sw, width - dx)
            if right <= left:
                rows.append(UNSEEN * sw)
                continue
            start = (wy * width + dx + left) * 3
            rows.append(UNSEEN * left + pixels[start:start + (right - left) * 3] + UNSEEN * (sw - right))
        return sw, sh, b"".join(rows)

    def wait(self, condition, what):
        state = {}

        def met():
            picture = self.look()
            if not picture:
                return False
            state["seen"] = condition(picture)
            return state["seen"] is True
        if not wait_until(met, LONG_WAIT, 0.5):
            raise Failure("%s's picture of the shared screen: %s (last: %r; dumps in %s)"
                          % (self.user.name, what, state.get("seen"), self.j.folder))


def float_chat_dock(d, window):
    """Floats A's chat dock as a user does, with a double click on its title bar, which lies above
    the chat's list of people (a click that opens that list instead is answered with Escape): the
    dock's own window, or None."""
    _, height = window_size_of(d, window)
    for y in range(height - 200, height - 320, -4):
        d.pointer_to(window, 60, y)
        d.xdo("click", "--repeat", "2", "--delay", "80", "1")
        if wait_until(lambda: d.windows(CHAT_TITLE), 1.0, 0.1):
            return d.windows(CHAT_TITLE)[0]
        if popup_menu(d):
            d.keys("Escape")
            check(wait_until(lambda: not popup_menu(d), LONG_WAIT, 0.1), "a pop-up of A's stayed open")
    return None


def ask_window_manager_to_close(d, window):
    """Asks d's window manager to close window, as a taskbar's Close or wmctrl -c does: the
    desktop's _NET_CLOSE_WINDOW request to the root window (libX11 through ctypes)."""
    import ctypes
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x.XOpenDisplay(d.name.encode())
    check(display, "cannot open %s" % d.name)
    event = Event()
    event.message.type = 33  # ClientMessage
    event.message.window = int(window)
    event.message.message_type = x.XInternAtom(display, b"_NET_CLOSE_WINDOW", 0)
    event.message.format = 32
    event.message.data[0] = 0  # CurrentTime
    event.message.data[1] = 2  # a pager or taskbar asks
    # SubstructureRedirectMask | SubstructureNotifyMask: the window manager hears it.
    x.XSendEvent(display, x.XDefaultRootWindow(display), 0, (1 << 20) | (1 << 19), ctypes.byref(event))
    x.XSync(display, 0)
    x.XCloseDisplay(display)


def window_size_of(d, window):
    rect, _ = placed(d, window)
    return rect[2], rect[3]


def race_under_compositor(j, ada, viewer, window, frame_rect, marker, kept_out):
    """Under picom (shadows and fading), A's window and its chat, floated into a window of its own,
    are dragged back and forth as fast as xdotool moves them and the window's chat view's menu
    opens and closes, while B's picture is read as fast as it can be, and at once after each close
    while the menu fades out: no picture holds a pixel of A's windows where they move, every one
    holds the marker whole; once still, A's window and its chat are green and the desktop round
    them reads as without a compositor, up to the screen's edges (the outline neither darkens it
    nor reaches B, as red or as green). Then the window manager is asked to close the floating chat,
which docks back into A's window: that window is returned, where the chat now is."""
    d = ada.display
    started = time.monotonic()
    picom = start_compositor(j, d)
    home = frame_rect()
    # Where A's window and its menus pass; the marker stands right of it.
    band = (0, 0, marker[0] - 40, A_SCREEN[1])
    check(home[0] + 214 + 60 < band[2], "A's window is not left of the marker: %s, %s" % (home, marker))
    # A's chat, the private line in it, floats in a window of its own, which moves too.
    chat = float_chat_dock(d, window)
    check(chat, "A's chat dock did not float")
    chat_frame = d.frame(chat)
    # Tall enough that the journey goes on writing and reading in it where the window had it.
    d.xdo("windowsize", "--sync", chat, "214", "400")
    d.xdo("windowmove", "--sync", chat, "480", "300")
    samples, leaks, broken = [], [], []
    done = threading.Event()
    # The pointer's picture is light too: where it stands (and stood), seen from its hot spot.
    pointer = []

    def note_pointer():
        shell = d.xdo("getmouselocation", "--shell")
        at = dict(line.split("=", 1) for line in shell.splitlines() if "=" in line)
        pointer.append((int(at.get("X", -100)) - 8, int(at.get("Y", -100)) - 8, 48, 48))
    note_pointer()

    def sample(dump_name):
        picture = viewer.look(dump_name)
        if not picture:
            return
        samples.append(1)
        light, first = light_pixels(picture, band, list(pointer))
        if light:
            leaks.append("%d pixels from %s" % (light, first))
        whole = share(picture, marker, MARKER)
        if whole < 0.97:
            broken.append("%.3f" % whole)

    def keep_sampling():
        while not done.is_set():
            sample("race")
    sampler = threading.Thread(target=keep_sampling)
    sampler.start()
    try:
        for n in range(3):
            for step in range(8):
                d.xdo("windowmove", window, str(40 + (step % 5) * 50), str(home[1]))
                d.xdo("windowmove", chat, str(470 + (step % 3) * 15), str(40 + (step % 4) * 60))
                time.sleep(0.04)
            # The chat view's menu opens where A's chat now stands and closes again: the picture
            # is read at once while picom fades it out (a third of a second).
            d.xdo("windowmove", "--sync", window, "40", str(home[1]))
            d.xdo("windowmove", "--sync", chat, "480", "300")
            chat_width, chat_height = window_size(ada, chat)
            d.click(chat, chat_width // 2, chat_height // 2, button=3)
            note_pointer()
            check(wait_until(lambda: popup_menu(d), LONG_WAIT, 0.05), "A's chat view's menu did not open")
            d.keys("Escape")
            sample("closed")
            check(wait_until(lambda: not popup_menu(d), LONG_WAIT, 0.05), "A's menu stayed open")
        # B's picture is read once more after the last menu is gone.
        last = len(samples)
        wait_until(lambda: len(samples) >= last + 1, LONG_WAIT, 0.1)
    finally:
        done.set()
        sampler.join()
    viewer.wait(kept_out(frame_rect()), "A's window is not green once still under picom")
    viewer.wait(kept_out(placed(d, chat_frame)[0]), "A's floating chat is not green once still under picom")
    check(len(samples) >= 5, "B's picture was read only %d times during the race" % len(samples))
    check(not leaks, "%d of %d pictures held A's windows while they moved under picom: %s"
          % (len(leaks), len(samples), leaks[:5]))
    check(not broken, "%d of %d pictures did not hold the marker whole: %s" % (len(broken), len(samples), broken[:5]))
    # The desktop right of the marker, at the screen's edges and 20 pixels in, on A's screen and in
    # B's picture; the outline's ring itself only in B's picture (A sees it red).
    inner = [(marker[0], A_SCREEN[1] - 120, 100, 40), (A_SCREEN[0] - 22, 420, 16, 80),
             (marker[0], A_SCREEN[1] - 22, 100, 16), (marker[0], 4, 100, 16)]
    ring = [(marker[0], 0, 100, 2), (A_SCREEN[0] - 2, 420, 2, 80), (marker[0], A_SCREEN[1] - 2, 100, 2)]

    screen = [mean_colour(root_pixels(d, r) or (r[2], r[3], b""), (0, 0) + r[2:]) for r in inner]
    check(all(near(c, PICOM_DESK, 12) for c in screen),
          "A's screen under picom with the outline reads %s, not the desktop's %s" % (screen, PICOM_DESK))

    def desk_everywhere(picture):
        seen = [mean_colour(picture, r) for r in inner + ring]
        if all(near(c, PICOM_DESK, 12) for c in seen):
            return True
        return "B sees %s (the desktop is %s)" % (seen, PICOM_DESK)
    viewer.wait(desk_everywhere, "the desktop does not read the same in B's picture under picom with the outline")
    j.note("presenter_privacy: the race under picom took %.1f s, %d pictures of B read"
           % (time.monotonic() - started, len(samples)))
    # The floating chat closed through the window manager docks back into A's window, where the
    # journey goes on chatting; no window of it stays on A's screen.
    ask_window_manager_to_close(d, chat)
    check(wait_until(lambda: not d.windows(CHAT_TITLE), LONG_WAIT, 0.3),
          "A's floating chat did not dock back once the window manager was asked to close it")
    picom.terminate()
    picom.wait(30)
    return window


def start_presenting(user, window, data, call):
    """Alt+S asks the server for the presentation, the server grants it."""
    user.wait_log(re.compile(r"Gui: Action Buttons: [^\n]*Start Presenting"), 60)
    user.display.focus_for_keys(window)
    mark = len(user.log())
    user.display.keys("alt+s")
    user.wait_log("Request presentation?", 60, after=mark)
    check(data.command("GRANT %s KMRP 0" % call).startswith("OK"), "the data server did not grant")
    user.wait_log(PRESENTING, 60, after=mark)


def remote_window(viewer, before, x):
    """The viewer's remote-screen window that opened, moved right of the viewer's own window."""
    found = wait_until(lambda: [w for w in viewer.display.windows("^Presenter View") if w not in before], LONG_WAIT, 0.3)
    check(found, "%s's remote-screen window did not open:\n%s" % (viewer.name, viewer.tail(3000)))
    viewer.display.xdo("windowmove", "--sync", found[0], str(x), "0")
    return found[0]


@journey(17, "presenter_privacy")
def presenter_privacy(j):
    """A presents with the default settings (the program's own windows kept out of the picture).
    A's window, its chat open on B, stands on A's screen beside a window of another program; B
    sends A a private line, which A's window shows. B's picture holds solid green where A's window
    stands, never the line, and the other program's window whole; so also for a menu A opens, and
    after A's window moved, left the screen and came back, each time with what lies under it shown
    again; and under a compositor (picom) while A's window moves and menus fade, with the outline
    darkening nothing, A's chat floating and moving too (closed through the window manager after, it docks
    back into A's window). Then B presents with HideMe off: A's
    picture holds B's window as B's screen shows it, and A's private line to B is refused with B's
    line saying so."""
    if not all(have(tool) for tool in ("xwd", "xsetroot", "xlogo", "import")):
        raise Skip("xwd, xsetroot, xlogo and import are needed (scripts/setup.sh: x11-apps, x11-xserver-utils, "
                   "imagemagick)")
    service, data = two_user_session(j)
    homes = {name: os.path.join(j.folder, name) for name in ("ada", "bob")}
    for home in homes.values():
        os.makedirs(home, exist_ok=True)
    ada = User(j, "ada", Display(j.processes, homes["ada"], size="%dx%d" % A_SCREEN))
    bob = User(j, "bob", Display(j.processes, homes["bob"], size="%dx%d" % B_SCREEN))
    # Once the server grants a presentation, its presenter says Yes to showing the desktop.
    for user in (ada, bob):
        user.dialog_answers = ["Show desktop to everyone in session? -> Yes"]
    bob.extra_settings = {"HideMe": "false"}
    desk = [(0x20, 0x60, 0xc0)]
    d = ada.display
    d.run(["xsetroot", "-solid", "#2060c0"])
    join_one_by_one(service, data, (ada, bob))
    (_, ada_call), (_, bob_call) = joined_calls(data)
    ada.wait_log(re.compile(r"Data: Participant Enter: 'Bob'"), 60)
    bob.wait_log(re.compile(r"Data: Participant Enter: 'Ada'"), 60)
    for user in (ada, bob):
        close_call_information(user)
    window, b_window = ada.main_window(10), bob.main_window(10)
    # Each one's window stands at the left, each chat talks to the other: a private line shows in
    # the receiver's view.
    frame, b_frame = d.frame(window), bob.display.frame(b_window)
    d.xdo("windowmove", "--sync", window, "380", "40")
    bob.display.xdo("windowmove", "--sync", b_window, "40", "40")
    chat_choose_last(ada, window)
    chat_choose_last(bob, b_window)
    marker = open_marker(j, d, A_MARKER_AT)
    b_marker = open_marker(j, bob.display, B_MARKER_AT)

    def frame_rect():
        rect, shown = placed(d, frame)
        return rect if shown else None
    check(wait_until(lambda: frame_rect() and abs(frame_rect()[0] - 380) <= 40, 30, 0.2),
          "A's window is not where it was put: %s" % (frame_rect(),))

    before = set(bob.display.windows("."))
    start_presenting(ada, window, data, ada_call)
    remote = remote_window(bob, before, 420)
    viewer = Viewer(j, bob, remote, A_SCREEN, marker)

    def kept_out(rect, others=()):
        """A condition: rect green, the marker whole, and each (rect, colour) of others that colour."""
        def condition(picture):
            screen = root_pixels(d, marker)
            green = share(picture, rect, GREEN)
            whole = psnr(screen[2], crop(picture, marker)) if screen else 0.0
            rest = [share(picture, r, c) for r, c in others]
            if green >= 0.97 and share(picture, marker, MARKER) >= 0.97 and whole >= 30 and min(rest + [1]) >= 0.9:
                return True
            return "green %.3f at %s, marker %.1f dB, others %s" % (green, rect, whole, rest)
        return condition

    first = frame_rect()
    viewer.wait(kept_out(first), "A's window is not solid green beside the whole marker")
    j.shot(bob, remote, "presenter-window-kept-out")

    # B's private line shows in A's window, and a change of A's screen after it reaches B: by then
    # B's picture was made from a screen that showed the line.
    shown = root_pixels(d, first)
    chat_say(bob, b_window, "Only for Ada")
    check(wait_until(lambda: psnr(shown[2], (root_pixels(d, first) or (0, 0, b""))[2]) < 60, LONG_WAIT, 0.5),
          "the private line did not change A's window:\n" + ada.tail(3000))
    desk[0] = (0xc0, 0x60, 0x20)
    d.run(["xsetroot", "-solid", "#c06020"])
    probe = (first[0] - 60, 20, 40, 40)
    viewer.wait(kept_out(first, [(probe, desk[0])]),
                "after the private line, A's window is not solid green (or the new desktop did not arrive)")

    # A opens its chat view's menu, a window of its own: kept out as well.
    width, height = window_size(ada, window)
    d.focus_for_keys(window)
    d.click(window, width // 2, height - 130, button=3)
    menu = wait_until(lambda: popup_menu(d), LONG_WAIT, 0.2)
    check(menu, "A's chat view's menu did not open")
    viewer.wait(kept_out(placed(d, menu)[0]), "A's menu is not solid green")
    d.keys("Escape")
    check(wait_until(lambda: not popup_menu(d), LONG_WAIT, 0.2), "A's menu stayed open")

    # A's window moves left: green follows it, the desktop shows again where it stood.
    d.xdo("windowmove", "--sync", window, "40", str(first[1]))
    check(wait_until(lambda: frame_rect() and abs(frame_rect()[0] - 40) <= 40, 30, 0.2), "A's window did not move")
    moved = frame_rect()
    check(moved[0] + moved[2] < first[0], "A's moved window still overlaps where it stood: %s, %s" % (moved, first))
    viewer.wait(kept_out(moved, [(first, desk[0])]), "A's moved window is not green where it stands now")

    # A's window leaves the screen (minimised), then comes back.
    d.xdo("windowminimize", "--sync", window)
    check(wait_until(lambda: not frame_rect(), 30, 0.2), "A's window did not leave the screen")
    viewer.wait(lambda picture: share(picture, moved, desk[0]) >= 0.9 or "desk %.3f" % share(picture, moved, desk[0]),
                "the desktop does not show where A's window stood")
    d.xdo("windowactivate", "--sync", window)
    check(wait_until(lambda: frame_rect() and frame_rect()[2:] == moved[2:], 30, 0.2),
          "A's window did not come back: %s" % (frame_rect(),))
    viewer.wait(kept_out(frame_rect()), "A's window is not green again once back")
    # A's chat: in A's window, back there after the race floated it and the window manager
    # closed its window.
    chat = window
    if have("picom"):
        chat = race_under_compositor(j, ada, viewer, window, frame_rect, marker, kept_out)

    # A pauses (Pause Presentation, Alt+P); B, whose settings keep its windows in the picture,
    # presents.
    mark = len(ada.log())
    d.focus_for_keys(window)
    d.keys("alt+p")
    ada.wait_log(re.compile(r"Gui: Action Buttons: [^\n]*Resume Presentation"), 60, after=mark)
    check(wait_until(lambda: remote not in bob.display.windows("^Presenter View"), LONG_WAIT, 0.3),
          "B's remote-screen window stayed open:\n" + bob.tail(3000))
    # A keeps the paused presentation: the server hands it to B.
    before = set(d.windows("."))
    mark = len(bob.log())
    check(data.command("GRANT %s KMRP 0" % bob_call).startswith("OK"), "the data server did not grant B")
    bob.wait_log(PRESENTING, 60, after=mark)
    a_remote = remote_window(ada, before, 290)
    a_viewer = Viewer(j, ada, a_remote, B_SCREEN, b_marker)
    b_rect = placed(bob.display, b_frame)[0]

    # A's private line to B: B's program answers it with the refusal, which A's chat shows.
    chat_say(ada, chat, "Only for Bob")

    def refused():
        plain, _ = chat_copy(ada, chat)
        return REFUSAL in plain
    check(wait_until(refused, LONG_WAIT, 0.5), "B did not refuse A's private line: %r\n%s"
          % (chat_copy(ada, chat)[0], bob.tail(3000)))

    # A's picture holds B's window as B's screen shows it.
    def b_window_shown(picture):
        screen = root_pixels(bob.display, b_rect)
        seen = crop(picture, b_rect)
        same = psnr(screen[2], seen) if screen and UNSEEN not in seen else 0.0
        green = share(picture, b_rect, GREEN)
        if same >= 30 and green < 0.5:
            return True
        # A window showing only what changed after some moment would find the marker by a part
        # drawn later: where it was found, and what the window and the marker's place hold, say so.
        return "%.1f dB, green %.3f at %s; mean colour there %s (B's screen %s); marker found at %s in the window, " \
            "marker's place %s" % (same, green, b_rect, mean_colour(picture, b_rect),
                                   mean_colour(screen, (0, 0) + b_rect[2:]) if screen else None,
                                   a_viewer.found, mean_colour(picture, b_marker))
    a_viewer.wait(b_window_shown, "B's window with HideMe off is not in the picture as B's screen shows it")
    j.shot(ada, a_remote, "presenter-window-shown-with-hideme-off")
    ada.quit()
    bob.quit()
