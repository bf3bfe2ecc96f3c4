"""Presenting from a Wayland desktop (registered with the runner in journeys.py): the presenter's
program, told by its session that the desktop is Wayland, takes the screen from the desktop's
screen-cast portal - a stand-in portal on the presenter's session bus
(tests/fixtures/portal_standin.py) - and reads the PipeWire stream the portal opens on a real
pipewire daemon of the presenter's own, fed by a source that plays the desktop's stream
(tests/pwsource). The viewer, on plain X11, sees that stream's picture at its places; the desktop
ending the share stops presenting and tells the presenter."""

import json
import os
import re
import subprocess
import sys
import threading

from e2elib import FIXTURES, LONG_WAIT, Display, Service, Skip, User, check, have, wait_until
from journeys import (ACCESS_CODE, JOINED, call_ids, chat_copy, close_call_information, dial_by_keyboard,
                      join_one_by_one, journey, open_link, open_participant_menu, pixel_at, register_link_handler,
                      two_user_session, window_size, xwd_pixels, annotation_windows, describe_stack, near,
                      png_pixels, PEN_YELLOW)

# The stream the desktop gives (pipewire_source's picture): a blue desktop, a red marker at
# 40..63 x 40..63 and a green one 80..57 pixels in from the right and 60..37 from the bottom.
STREAM_W, STREAM_H = 800, 600
# Where the desktop offers remote control, its portal describes the monitor as A's X screen has it
# (1024x768 at the origin) while the stream has fewer pixels, as a desktop that scales does: the
# pointer's positions are then scaled into the portal's coordinates.
PORTAL_SIZE = (1024, 768)
RED_AT = (52, 52)
GREEN_AT = (STREAM_W - 68, STREAM_H - 48)
DESKTOP_AT = (STREAM_W // 2, STREAM_H // 2)
SYSTEM_PYTHON = "/usr/bin/python3"


def near(colour, want, tolerance=48):
    return colour is not None and all(abs(c - w) <= tolerance for c, w in zip(colour, want))


@journey(18, "wayland_sharing")
def wayland_sharing(j):
    """A presents from a Wayland desktop (Start Presenting, the server grants, the desktop's portal
    gives its stream of the monitor the user picked, which the portal places right of X's origin);
    B's remote-screen window shows the stream's markers where the stream has them, and the part of
    A's window on that monitor solid green where it stands in the stream; A grants B control, which this desktop cannot give (its portal has no RemoteDesktop
    interface): neither is told that control was given, A in a box and B in the chat learn why;
    the desktop closes the portal session, and A stops presenting and is told why; A presents
    again, the portal is offered the restore token of the first share, the user cancels the
    desktop's dialog, and A is told."""
    present_from_wayland(j, remote_desktop=False)


@journey(19, "wayland_control")
def wayland_control(j):
    """As wayland_sharing on a desktop whose portal offers RemoteDesktop: A's share is made as a
    remote-desktop session with keyboard and pointer, A's own window arrives solid green where it
    stands (HideMe), A grants B control, and what B does in its window reaches the portal as
    RemoteDesktop notifications on A's session: the pointer on the stream's node, scaled from the
    stream's pixels into the portal's coordinates (its monitor described as 1024x768 at the origin,
    the stream 800x600), the buttons as Linux button codes, the wheel as discrete steps, keys as
    keysyms."""
    present_from_wayland(j, remote_desktop=True)


@journey(24, "wayland_control_asked_at_grant")
def wayland_control_asked_at_grant(j):
    """As wayland_control on a KDE Plasma desktop (XDG_CURRENT_DESKTOP=KDE), whose portal would grant
    keyboard and pointer with the screen unasked: A's share asks for screen casting alone; A grants
    B control and the desktop, asked then for a remote-desktop session of its own, refuses: the
    grant is taken back, A is told in a box and B in a private chat line; A grants again, the
    desktop allows it, and B's input reaches the portal on that session."""
    present_from_wayland(j, remote_desktop=True, kde=True)


def present_from_wayland(j, remote_desktop, kde=False):
    source_program = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(j.program)))),
                                  "tests", "pipewire_source")
    if not os.access(source_program, os.X_OK):
        raise Skip("the journey's PipeWire source is not built (%s)" % source_program)
    if not all(have(tool) for tool in ("pipewire", "xwd") + (("xlogo",) if remote_desktop else ())):
        raise Skip("pipewire, xwd and xlogo are needed (scripts/setup.sh)")
    if subprocess.run([SYSTEM_PYTHON, "-c", "import dbus, gi"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        raise Skip("Debian's python3-dbus and python3-gi are needed (scripts/setup.sh)")
    service, data = two_user_session(j)
    homes = {name: os.path.join(j.folder, name) for name in ("ada", "bob")}
    for home in homes.values():
        os.makedirs(home, exist_ok=True)
    # A's program runs through XWayland on a Wayland session as far as its environment tells.
    ada = User(j, "ada", Display(j.processes, homes["ada"], size="1024x768"),
               env=dict({"XDG_SESSION_TYPE": "wayland", "WAYLAND_DISPLAY": "wayland-telarix"},
                        **({"XDG_CURRENT_DESKTOP": "KDE"} if kde else {})))
    ada.dialog_answers = ["Show desktop to everyone in session? -> Yes"]
    bob = User(j, "bob", Display(j.processes, homes["bob"], size="1280x1024"))

    # A's desktop: a pipewire daemon in A's runtime folder, the stream's source on it, and the
    # portal on A's session bus (the display's, which A's program is given).
    runtime = ada.env()["XDG_RUNTIME_DIR"]
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    desktop_env = dict(ada.display.env(), XDG_RUNTIME_DIR=runtime,
                       DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/telarix-e2e-bus")
    desktop_env.pop("LD_PRELOAD", None)
    log = open(os.path.join(j.folder, "pipewire.log"), "wb")
    j.processes.add(subprocess.Popen(["pipewire"], env=desktop_env, stdout=log, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL))
    socket_path = os.path.join(runtime, "pipewire-0")
    check(wait_until(lambda: os.path.exists(socket_path), 60), "pipewire did not start (pipewire.log)")
    source = j.processes.add(subprocess.Popen([source_program, str(STREAM_W), str(STREAM_H)], env=desktop_env,
                                              stdout=subprocess.PIPE, stderr=log, stdin=subprocess.PIPE))
    line = source.stdout.readline().decode(errors="replace").split()
    check(len(line) == 2 and line[0] == "NODE", "the PipeWire source did not start (pipewire.log)")
    node = line[1]
    portal_folder = os.path.join(j.folder, "portal")
    os.makedirs(portal_folder, exist_ok=True)
    calls = open(os.path.join(j.folder, "portal.log"), "wb")
    portal = j.processes.add(subprocess.Popen(
        [SYSTEM_PYTHON, os.path.join(FIXTURES, "portal_standin.py"), portal_folder, "--bus", ada.display.bus_address,
         "--node", node, "--pipewire", socket_path]
        + (["--size", "%dx%d" % PORTAL_SIZE, "--position", "0,0"] if remote_desktop
           else ["--size", "%dx%d" % (STREAM_W, STREAM_H), "--no-remote-desktop"]),
        env=desktop_env, stdout=subprocess.PIPE, stderr=calls, stdin=subprocess.PIPE))
    check(portal.stdout.readline().startswith(b"BUS "), "the stand-in portal did not start (portal.log)")
    portal_calls = []

    def record_calls():
        for raw in portal.stdout:
            parts = raw.decode(errors="replace").rstrip("\n").split(" ", 2)
            if len(parts) == 3 and parts[0] == "CALL":
                portal_calls.append((parts[1], json.loads(parts[2])))
    threading.Thread(target=record_calls, daemon=True).start()

    join_one_by_one(service, data, (ada, bob))
    ada_call = call_ids(data)[0]
    ada.wait_log(re.compile(r"Data: Participant Enter: 'Bob'"), 60)
    before = set(bob.display.windows("."))

    # A: Start Presenting (Alt+S), the server grants, the desktop's portal gives its stream.
    window = ada.main_window(10)
    # Without remote control the user picks a monitor that is not where X's primary one lies: the
    # portal places it from the middle of A's window to the screen's right edge, so only that part
    # of the window is in the stream, and there it must be green.
    monitor = (0, 0, 1024, 768)
    if not remote_desktop:
        x, _, w, _ = frame_geometry(ada, window)
        left = max(8, min(x + w // 2, 1024 - 256))
        monitor = (left, 0, 1024 - left, 768)
        portal.stdin.write(b"MONITOR %d,%d %dx%d\n" % monitor)
        portal.stdin.flush()
    ada.wait_log(re.compile(r"Gui: Action Buttons: [^\n]*Start Presenting"), 60)
    ada.display.focus_for_keys(window)
    mark = len(ada.log())
    ada.display.keys("alt+s")
    ada.wait_log("Request presentation?", 60, after=mark)
    check(data.command("GRANT %s KMRP 0" % ada_call).startswith("OK"), "the data server did not grant")
    portal_size = PORTAL_SIZE if remote_desktop else monitor[2:]
    ada.wait_log(re.compile(r"Capture: the desktop shares node %s \(%dx%d\)" % ((node,) + portal_size)), 60,
                 after=mark)
    # A is told which monitor the desktop shares: by its name where one of A's screens stands at the
    # stream's place, else by its place, with its size.
    if remote_desktop:
        told = re.compile(r"Gui: Shared Monitor: Sharing the monitor (\S+ \(1024x768 at 0,0\)|at 0,0 \(1024x768\))\.")
    else:
        told = "Sharing the monitor at %d,%d (%dx%d)." % monitor
    ada.wait_log(told if remote_desktop else "Gui: Shared Monitor: " + told, 60, after=mark)

    # B: the remote-screen window shows the stream, the markers where the stream has them.
    opened = wait_until(lambda: [w for w in bob.display.windows("^Presenter View") if w not in before], LONG_WAIT, 0.3)
    check(opened, "B's remote-screen window did not open:\n" + bob.tail(3000))
    remote = opened[0]
    seen = [None]
    # A's main window is kept out of the picture (HideMe): solid green where it stands in the
    # stream, the monitor the portal names scaled to the stream's 800x600.
    own = own_window_in_stream(ada, window, monitor)
    own_centre = ((own[0] + own[2]) // 2, (own[1] + own[3]) // 2)
    points = [(RED_AT, (0xE0, 0x10, 0x10)), (GREEN_AT, (0x10, 0xD0, 0x10)), (DESKTOP_AT, (0x20, 0x60, 0xC0)),
              (own_centre, None)]
    # Just right of the window the stream's desktop shows, where no other window of A's (the call
    # information) stands: the green is where the window is on the monitor shared, not where it
    # would be on another.
    beside = (own[2] + 12, own_centre[1])
    others = [own_window_in_stream(ada, w, monitor) for w in ada.display.windows(".") if w != window]
    if beside[0] < STREAM_W - 4 and not any(inside(beside, (r[0] - 8, r[1] - 8, r[2] + 8, r[3] + 8), 0)
                                            for r in others + [(GREEN_AT[0] - 40, GREEN_AT[1] - 40, STREAM_W, STREAM_H)]):
        points.append((beside, (0x20, 0x60, 0xC0)))

    def shows_stream():
        width, height = window_size(bob, remote)
        left = (width - STREAM_W) // 2
        top = height - STREAM_H - left
        if left < 0 or top < left:
            seen[0] = "window %dx%d too small" % (width, height)
            return False
        dump = xwd_pixels(bob.display, j.folder, "b-window", remote, (left, top, STREAM_W, STREAM_H))
        if not dump:
            return False
        colours = [pixel_at(dump, *at) for at, _ in points]
        seen[0] = colours
        return all(green(colour) if want is None or inside(at, own) else near(colour, want)
                   for (at, want), colour in zip(points, colours))
    check(wait_until(shows_stream, LONG_WAIT, 0.5),
          "B's window does not show the desktop's stream at its places, nor A's window %s green (red, green, "
          "desktop, A's window, beside it seen as %s)" % (own, seen[0]))
    j.shot(bob, remote, "remote-screen-window-from-wayland")

    if kde:
        check(not [c for c in portal_calls if ".RemoteDesktop." in c[0]],
              "the share asked a desktop that grants control unasked for control: %s" % [c[0] for c in portal_calls])
        refuse_control_at_grant(ada, bob, window, portal, portal_calls)
    if remote_desktop:
        control_by_portal(j, ada, bob, window, remote, portal_calls, int(node), monitor, asked_at_grant=kde)
        if kde:
            pause_and_resume_with_control(ada, window, portal_calls, node)
    else:
        # A grants B control from the participant list (B's row, the fourth entry: Grant Control).
        close_call_information(ada)
        mark, bob_mark = len(ada.log()), len(bob.log())
        open_participant_menu(ada, window, 159 + 18, 3)
        ada.wait_log("Remote control is not available on this Wayland desktop, so Bob was not given control.",
                     LONG_WAIT, after=mark)
        said = [""]

        def bob_told():
            said[0] = chat_copy(bob, bob.main_window(10))[0]
            return "Remote control is not available: the presenter's Wayland desktop" in said[0]
        check(wait_until(bob_told, LONG_WAIT, 1.0), "B's chat does not say why control was not given: %r" % said[0])
        check("You are now doing remote control" not in bob.log()[bob_mark:], "B was told control was given")
        check(not [c for c in portal_calls if ".RemoteDesktop." in c[0]],
              "a desktop without RemoteDesktop was called on it: %s" % portal_calls)
        # The monitor the desktop shares is in A's chat too, where A reads it.
        shown = chat_copy(ada, window)[0]
        check(told in shown, "A's chat does not say which monitor is shared: %r" % shown)

    # The desktop ends the share (its indicator's Stop): A stops presenting and is told.
    mark = len(ada.log())
    portal.stdin.write(b"CLOSE\n")
    portal.stdin.flush()
    ada.wait_log("Gui: Error Dialog: The desktop stopped sharing your screen. Presenting has stopped.", LONG_WAIT,
                 after=mark)
    ada.wait_log(re.compile(r"Gui: Action Buttons: [^\n]*Start Presenting"), LONG_WAIT, after=mark)
    check(wait_until(lambda: remote not in bob.display.windows("^Presenter View"), LONG_WAIT, 0.3),
          "B's remote-screen window stayed open:\n" + bob.tail(3000))

    # A presents again: the desktop is offered the first share's restore token; the user cancels.
    portal.stdin.write(b"REFUSE\n")
    portal.stdin.flush()
    mark = len(ada.log())
    ada.display.focus_for_keys(window)
    ada.display.keys("alt+s")
    ada.wait_log("Request presentation?", 60, after=mark)
    check(data.command("GRANT %s KMRP 0" % ada_call).startswith("OK"), "the data server did not grant again")
    ada.wait_log("Gui: Error Dialog: The desktop did not allow sharing your screen. Presenting has stopped.",
                 LONG_WAIT, after=mark)
    # Where the desktop offers remote control, the token belongs to the devices' selection.
    chosen = "RemoteDesktop.SelectDevices" if remote_desktop and not kde else "ScreenCast.SelectSources"
    # Control asked for at a grant keeps nothing: only the shares ask for persistence (on KDE A
    # resumed once, a share of its own).
    tokens = [c[1][1].get("restore_token") for c in portal_calls if c[0].endswith(chosen)
              and "persist_mode" in c[1][1]]
    want = [None, "restore-7", "restore-7"] if kde else [None, "restore-7"]
    check(tokens == want, "the shares offered the restore tokens %s, not %s" % (tokens, want))
    bob.quit()
    ada.quit()
    source.stdin.close()


def pause_and_resume_with_control(ada, window, portal_calls, node):
    """A pauses her presentation (Alt+P) while B holds control that the desktop allowed at the
    grant: the share stops, and the desktop's control session closes with it while B's grant
    stands, as on X11. A resumes (Alt+P again): the desktop is asked for control once more, for
    the new share."""
    def count(method):
        return len([c for c in portal_calls if c[0] == method])
    closes, starts = count("Session.Close"), count("org.freedesktop.portal.RemoteDesktop.Start")
    mark = len(ada.log())
    ada.display.focus_for_keys(window)
    ada.display.keys("alt+p")
    ada.wait_log("Session: the share ended, and with it the desktop's remote control for", LONG_WAIT, after=mark)
    # The share's session and the control's are both closed on the desktop.
    check(wait_until(lambda: count("Session.Close") >= closes + 2, LONG_WAIT, 0.2),
          "the desktop's sessions stayed open after A paused: %s" % [c[0] for c in portal_calls[-12:]])
    ada.wait_log(re.compile(r"Gui: Action Buttons: [^\n]*Resume Presentation"), LONG_WAIT, after=mark)
    mark = len(ada.log())
    ada.display.focus_for_keys(window)
    ada.display.keys("alt+p")
    ada.wait_log(re.compile(r"Capture: the desktop shares node %s" % node), LONG_WAIT, after=mark)
    check(wait_until(lambda: count("org.freedesktop.portal.RemoteDesktop.Start") > starts, LONG_WAIT, 0.2),
          "the desktop was not asked for control again with the resumed share")
    ada.wait_log("Session: the desktop granted remote control for", LONG_WAIT, after=mark)


def frame_geometry(user, window):
    """(x, y, width, height) of window's frame on user's screen."""
    info = user.display.run(["xwininfo", "-id", user.display.frame(window)])
    values = dict(re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info))
    return tuple(int(values[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def own_window_in_stream(user, window, monitor):
    """(left, top, right, bottom) of window's frame on user's 1024x768 screen, in the pixels of a
    stream of monitor (x, y, width, height of the screen), cut at the stream's edges."""
    x, y, w, h = frame_geometry(user, window)
    mx, my, mw, mh = monitor

    def at(px, py):
        return (min(max((px - mx) * STREAM_W // mw, 0), STREAM_W), min(max((py - my) * STREAM_H // mh, 0), STREAM_H))
    return at(x, y) + at(x + w, y + h)


def inside(at, rect, margin=4):
    return rect[0] + margin <= at[0] < rect[2] - margin and rect[1] + margin <= at[1] < rect[3] - margin


def green(colour):
    """The solid green of a region kept out of the picture (not the stream's green marker)."""
    return colour is not None and colour[0] <= 8 and colour[1] >= 0xF0 and colour[2] <= 8


def refuse_control_at_grant(ada, bob, window, portal, portal_calls):
    """A grants B control; the desktop, asked then, refuses: the grant is taken back and both are
    told. The desktop allows the next one."""
    portal.stdin.write(b"REFUSE-CONTROL\n")
    portal.stdin.flush()
    close_call_information(ada)
    mark, bob_mark = len(ada.log()), len(bob.log())
    open_participant_menu(ada, window, 159 + 18, 3)
    ada.wait_log("The desktop did not allow remote control, so control was taken back from Bob.", LONG_WAIT,
                 after=mark)
    check([c for c in portal_calls if c[0] == "org.freedesktop.portal.RemoteDesktop.Start"],
          "the desktop was not asked for control at the grant: %s" % [c[0] for c in portal_calls])
    said = [""]

    def bob_told():
        said[0] = chat_copy(bob, bob.main_window(10))[0]
        return "Remote control was taken back: the presenter's desktop did not allow" in said[0]
    check(wait_until(bob_told, LONG_WAIT, 1.0), "B's chat does not say why control was taken back: %r" % said[0])
    ada.wait_log(re.compile(r"Session: the desktop refused remote control for \S+ \(response 1\): control taken back"),
                 LONG_WAIT, after=mark)
    bob.wait_log("Remote control was terminated", LONG_WAIT, after=bob_mark)
    portal.stdin.write(b"ALLOW-CONTROL\n")
    portal.stdin.flush()


def control_by_portal(j, ada, bob, window, remote, portal_calls, node, monitor, asked_at_grant=False):
    """A's window is green in B's picture; A gives B control; B's pointer, buttons, wheel and keys
    reach A's portal as RemoteDesktop notifications with the arguments the portal documents. Asked
    at the grant, they reach the session the desktop granted then."""
    if not asked_at_grant:
        close_call_information(ada)  # closed before the refused grant otherwise
    width, height = window_size(bob, remote)
    left = (width - STREAM_W) // 2
    top = height - STREAM_H - left

    starts = len([c for c in portal_calls if c[0] == "org.freedesktop.portal.RemoteDesktop.Start"])
    mark = len(bob.log())
    open_participant_menu(ada, window, 159 + 18, 3)
    bob.wait_log("You are now doing remote control", LONG_WAIT, after=mark)
    if asked_at_grant:
        check(wait_until(lambda: len([c for c in portal_calls if c[0] == "org.freedesktop.portal.RemoteDesktop.Start"])
                         > starts, LONG_WAIT, 0.2), "the desktop was not asked for control at the second grant")
        ada.wait_log("Session: the desktop granted remote control for", LONG_WAIT)
    sessions = [c[1][0] for c in portal_calls if c[0] == "org.freedesktop.portal.RemoteDesktop.Start"]
    check(sessions, "the share was not started as a remote-desktop session: %s" % [c[0] for c in portal_calls])
    devices = [c[1][1] for c in portal_calls if c[0].endswith("RemoteDesktop.SelectDevices")]
    check(devices and devices[0].get("types") == 3, "keyboard and pointer were not asked for: %s" % devices)
    session = sessions[-1]

    def calls_since(start, method):
        return [c[1][2:] for c in portal_calls[start:] if c[0] == "org.freedesktop.portal.RemoteDesktop." + method
                and c[1][0] == session]

    # A table of what B does at a place of the stream, and the notifications A's portal must get.
    # The places are on the desktop, clear of A's windows: a press aimed at one of them, green in
    # B's picture, is refused.
    steps = [(37 * k, 23 * k) for k in range(4)]
    mine = [own_window_in_stream(ada, w, monitor) for w in ada.display.windows(".")]
    clear = [(x, y) for y in range(16, STREAM_H - 16 - steps[-1][1], 16) for x in range(16, STREAM_W - 16 - steps[-1][0], 16)
             if not any(inside((x + dx, y + dy), (r[0] - 8, r[1] - 8, r[2] + 8, r[3] + 8), 0)
                        for dx, dy in steps for r in mine)]
    check(clear, "no place of the stream is clear of A's windows %s" % mine)
    target = clear[len(clear) // 2]
    cases = [
        ("left click", 1, [[272, 1], [272, 0]], "NotifyPointerButton"),
        ("right click", 3, [[273, 1], [273, 0]], "NotifyPointerButton"),
        ("wheel down", 5, [[0, 1]], "NotifyPointerAxisDiscrete"),
        ("wheel up", 4, [[0, -1]], "NotifyPointerAxisDiscrete"),
    ]
    bob.display.focus_for_keys(remote)
    for what, button, want, method in cases:
        start = len(portal_calls)
        bob.display.click(remote, left + target[0], top + target[1], button=button)
        got = [None]

        def arrived():
            got[0] = calls_since(start, method)
            return got[0] == want
        check(wait_until(arrived, LONG_WAIT, 0.2), "B's %s reached A's portal as %s, not %s" % (what, got[0], want))
        # In the portal's coordinates, which the stand-in checks against the stream's size there.
        want_at = (target[0] * PORTAL_SIZE[0] / STREAM_W, target[1] * PORTAL_SIZE[1] / STREAM_H)
        moved = calls_since(0, "NotifyPointerMotionAbsolute")
        check(moved and moved[-1][0] == node and all(abs(a - b) < 1e-6 for a, b in zip(moved[-1][1:], want_at)),
              "B's pointer at %s reached A's portal at %s, not on node %d at %s"
              % (target, moved[-1:] or None, node, want_at))
        target = (target[0] + 37, target[1] + 23)

    # B's clicks landed on the desktop, which on a real one gives the keyboard to what lies there;
    # the stand-in portal delivers them nowhere, so another program's window takes A's keyboard as
    # it would. Keys while A's own window holds it are refused (it is green in B's picture).
    j.processes.add(subprocess.Popen(["xlogo", "-geometry", "48x48+8+8"], env=ada.display.env(),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL))
    other = ada.display.window("^xlogo$", LONG_WAIT)
    check(other, "the other program's window did not open on A's screen")
    check(ada.display.focus(other), "the other program's window on A's screen did not take the keyboard")
    start = len(portal_calls)
    bob.display.focus_for_keys(remote)
    bob.display.type("ab1")
    want = [[ord(c), state] for c in "ab1" for state in (1, 0)]
    got = [None]

    def typed():
        got[0] = calls_since(start, "NotifyKeyboardKeysym")
        return got[0] == want
    check(wait_until(typed, LONG_WAIT, 0.2), "B's typing reached A's portal as %s, not %s" % (got[0], want))


@journey(20, "wayland_hot_keys")
def wayland_hot_keys(j):
    """A program told by its session that the desktop is Wayland binds its global keys through the
    desktop's GlobalShortcuts portal (a stand-in on the display's session bus), each with its id,
    a description and its usual key; a press the desktop reports does what the key does on X11:
    F1 brings the minimised window forward."""
    if subprocess.run([SYSTEM_PYTHON, "-c", "import dbus, gi"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        raise Skip("Debian's python3-dbus and python3-gi are needed (scripts/setup.sh)")
    service = Service(j.processes, j.folder)
    home = os.path.join(j.folder, "ada")
    os.makedirs(home, exist_ok=True)
    d = Display(j.processes, home)
    ada = User(j, "ada", d, env={"XDG_SESSION_TYPE": "wayland", "WAYLAND_DISPLAY": "wayland-telarix"})
    ada.guest_settings(service)

    portal_folder = os.path.join(j.folder, "portal")
    os.makedirs(portal_folder, exist_ok=True)
    portal_env = dict(d.env())
    portal_env.pop("LD_PRELOAD", None)
    portal = j.processes.add(subprocess.Popen(
        [SYSTEM_PYTHON, os.path.join(FIXTURES, "portal_standin.py"), portal_folder, "--bus", d.bus_address,
         "--no-remote-desktop", "--global-shortcuts"], env=portal_env, stdout=subprocess.PIPE,
        stderr=open(os.path.join(j.folder, "portal.log"), "wb"), stdin=subprocess.PIPE))
    check(portal.stdout.readline().startswith(b"BUS "), "the stand-in portal did not start (portal.log)")
    calls = []

    def record_calls():
        for raw in portal.stdout:
            parts = raw.decode(errors="replace").rstrip("\n").split(" ", 2)
            if len(parts) == 3 and parts[0] == "CALL":
                calls.append((parts[1], json.loads(parts[2])))
    threading.Thread(target=record_calls, daemon=True).start()

    ada.start()
    ada.wait_log("Gui: global hot keys are bound through the desktop's portal")
    binds = [args for name, args in calls if name.endswith("GlobalShortcuts.BindShortcuts")]
    check(len(binds) == 1, "the keys were not bound once: %r" % calls)
    bound = {shortcut[0]: shortcut[1] for shortcut in binds[0][1]}
    check(bound.get("show-dial-field", {}).get("preferred_trigger") == "F1"
          and bound.get("answer-or-leave", {}).get("preferred_trigger") == "SHIFT+F1"
          and all(properties.get("description") for properties in bound.values()) and len(bound) == 5,
          "the keys were bound as %r" % bound)

    # F1 as the desktop reports it: the minimised window comes forward.
    window = ada.main_window()
    d.xdo("windowminimize", "--sync", window)
    check(wait_until(lambda: d.xdo("getwindowfocus") != window, LONG_WAIT, 0.1),
          "the minimised window kept the focus")
    portal.stdin.write(b"ACTIVATE show-dial-field\n")
    portal.stdin.flush()
    check(wait_until(lambda: d.xdo("getwindowfocus") == window, LONG_WAIT, 0.2),
          "F1 from the desktop's portal did not bring the window forward:\n" + ada.tail(3000))
    ada.quit()


class MutterDisplay(Display):
    """A's desktop is GNOME's with its real portals (tests/fixtures/mutter_desktop.py): GNOME Shell
    headless with one 1024x768 monitor and XWayland, xdg-desktop-portal with its GNOME back end,
    pipewire and the accessibility bus, all on a session bus of the desktop's own. The program runs
    on XWayland's display with WAYLAND_DISPLAY set, as on a GNOME Wayland session."""

    def __init__(self, processes, folder):
        if FIXTURES not in sys.path:
            sys.path.insert(0, FIXTURES)
        import mutter_desktop
        gone = mutter_desktop.missing(shell=True)
        if gone:
            raise Skip("the GNOME desktop needs %s (scripts/setup.sh: gnome-shell, xdg-desktop-portal-gnome)"
                       % ", ".join(gone))
        reason = mutter_desktop.x11_sockets_usable()
        if reason:
            raise Skip("XWayland cannot start here: " + reason)
        self.processes = processes
        process = processes.add(subprocess.Popen(
            [sys.executable, os.path.join(FIXTURES, "mutter_desktop.py"), folder, "%dx%d" % GNOME_SIZE, "--shell"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=open(os.path.join(folder, "desktop.log"), "wb")))
        values = {}
        for raw in process.stdout:
            line = raw.decode(errors="replace").strip()
            if line == "READY":
                break
            name, _, value = line.partition("=")
            values[name] = value
        check(values.get("DISPLAY") and values.get("DBUS_SESSION_BUS_ADDRESS"),
              "the GNOME desktop did not start (%s)" % os.path.join(folder, "desktop.log"))
        self.desktop_env = values
        # A temporary folder beside the user's folder, not above it as the journey's folder in
        # the machine's is: the program deletes what the portal writes in the temporary folder,
        # and would hide whether it leaves the desktop's pictures in the user's folder.
        self.temp = folder.rstrip("/") + "-tmp"
        os.makedirs(self.temp, exist_ok=True)
        self.name = values["DISPLAY"]
        self.bus_address = values["DBUS_SESSION_BUS_ADDRESS"]

    def env(self):
        # Without XDG_CURRENT_DESKTOP: Qt would load its GTK theme, whose GL set-up on XWayland
        # leaves Mesa's and GTK's blocks to the leak check; the program's Wayland path does not
        # read it.
        env = super().env()
        env.update(XAUTHORITY=self.desktop_env["XAUTHORITY"], XDG_SESSION_TYPE="wayland", TMPDIR=self.temp,
                   WAYLAND_DISPLAY=os.path.join(self.desktop_env["XDG_RUNTIME_DIR"],
                                                self.desktop_env["WAYLAND_DISPLAY"]))
        return env

    def desktop(self):
        """The environment of the desktop's own programs (its session bus and runtime folder)."""
        env = dict(self.env(), DBUS_SESSION_BUS_ADDRESS=self.bus_address,
                   XDG_RUNTIME_DIR=self.desktop_env["XDG_RUNTIME_DIR"])
        env.pop("LD_PRELOAD", None)
        return env


GNOME_SIZE = (1024, 768)
# The Wayland client's window (not maximised) covers the monitor below the top bar: blue, with a
# red marker at 120..143 x 40..63 of the window, clear of the program's annotation tool window,
# which stands at the monitor's top left and whose shadow darkens what lies a dozen pixels beside
# it.
WAYLAND_BLUE, WAYLAND_RED = (0x20, 0x60, 0xC0), (0xE0, 0x10, 0x10)
WAYLAND_MARKER = (120, 40, 24, 24)
# The X client's marker: a solid green window at a place it asks for.
X_GREEN = (0x10, 0xA0, 0x10)


def answer_dialog(j, desktop, answer):
    """Starts the assistive tool that answers the portal's next dialog (share or cancel)."""
    return j.processes.add(subprocess.Popen(
        [SYSTEM_PYTHON, "-W", "ignore", os.path.join(FIXTURES, "share_dialog.py"), answer, "--timeout", str(LONG_WAIT)],
        env=desktop.desktop(), stdout=subprocess.PIPE, stderr=open(os.path.join(j.folder, "share-dialog.log"), "ab"),
        stdin=subprocess.DEVNULL))


def answered(process):
    out = process.stdout.read().decode(errors="replace")
    process.wait(LONG_WAIT)
    return out.strip()


@journey(23, "gnome_sharing")
def gnome_sharing(j):
    """A presents from a GNOME Wayland desktop with its real portals (GNOME Shell headless,
    xdg-desktop-portal-gnome, PipeWire): Start Presenting, the server grants, the desktop's
    "Remote desktop" dialog asks and an assistive tool picks the monitor and presses Share; B on
    X11 sees what the monitor shows at its places: a native Wayland client's window with its red
    marker, an X client's green window over it, and A's own window kept out (solid green). The
    user presses the top bar's "Stop Screen Sharing": A stops presenting and is told, B's window
    closes and the desktop casts no more. A presents again, the user presses Cancel in the
    dialog, and A is told."""
    if not all(have(tool) for tool in ("xwd", "xlogo", "xwininfo")):
        raise Skip("xwd, xlogo and xwininfo are needed (scripts/setup.sh: x11-apps, x11-utils)")
    atspi = subprocess.run([SYSTEM_PYTHON, "-c", "import dbus, gi; gi.require_version('Atspi', '2.0')"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    if not atspi:
        raise Skip("Debian's python3-dbus, python3-gi and gir1.2-atspi-2.0 are needed (scripts/setup.sh)")
    homes = {name: os.path.join(j.folder, name) for name in ("ada", "bob")}
    for home in homes.values():
        os.makedirs(home, exist_ok=True)
    desktop = MutterDisplay(j.processes, homes["ada"])
    service, data = two_user_session(j)

    # What A's monitor shows: a Wayland client's window over all of it below the top bar, an X
    # client's over that.
    wayland = j.processes.add(subprocess.Popen(
        [sys.executable, os.path.join(FIXTURES, "wayland_marker.py"), "%02x%02x%02x" % WAYLAND_BLUE,
         "%d,%d,%d,%d,%02x%02x%02x" % (WAYLAND_MARKER + WAYLAND_RED)], env=desktop.env(), stdin=subprocess.PIPE,
        stdout=subprocess.PIPE, stderr=open(os.path.join(j.folder, "wayland-marker.log"), "wb")))
    shown = re.match(r"SHOWN (\d+)x(\d+)( maximized)?$", wayland.stdout.readline().decode(errors="replace").strip())
    check(shown and int(shown.group(1)) == GNOME_SIZE[0] and GNOME_SIZE[1] - 64 < int(shown.group(2)) <= GNOME_SIZE[1],
          "the Wayland client's window does not cover the monitor: %s" % (shown and shown.group(0)))
    # The top bar's Stop click leaves the shell a button down; a maximised window would then go
    # with the next pointer motion.
    check(not shown.group(3), "the desktop maximised the Wayland client's window")
    # The window's top is the top bar's bottom.
    bar = GNOME_SIZE[1] - int(shown.group(2))
    wayland_marker = (WAYLAND_MARKER[0], WAYLAND_MARKER[1] + bar) + WAYLAND_MARKER[2:]
    j.processes.add(subprocess.Popen(
        ["xlogo", "-geometry", "48x48+%d+%d" % (GNOME_SIZE[0] - 160, GNOME_SIZE[1] - 140),
         "-bg", "#%02x%02x%02x" % X_GREEN, "-fg", "#%02x%02x%02x" % X_GREEN], env=desktop.env(),
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL))
    xlogo = desktop.window("^xlogo$", LONG_WAIT)
    check(xlogo, "the X client's window did not open")
    x_marker = x_window_rect(desktop, xlogo)

    ada = User(j, "ada", desktop)
    ada.dialog_answers = ["Show desktop to everyone in session? -> Yes"]
    bob = User(j, "bob", Display(j.processes, homes["bob"], size="1280x1024"))
    for user in (ada, bob):
        user.guest_settings(service)
        user.start()
    # A joins through a telarix: link: the program's own F1 reaches it on this desktop only while
    # one of its windows has the keyboard, and the shell does not hand that to a minimised one.
    ada.wait_log("Gui: Test Prompt: Join a Session")
    ada.wait_log("Failed Initial Connectivity Test to Server")
    register_link_handler(ada)
    open_link(ada, "telarix:" + ACCESS_CODE)
    ada.wait_log(JOINED)
    check(wait_until(lambda: len(call_ids(data)) == 1, LONG_WAIT), "A is not joined at the data server")
    dial_by_keyboard(bob, bob.main_window(), ACCESS_CODE)
    bob.wait_log(JOINED)
    check(wait_until(lambda: len(call_ids(data)) == 2, LONG_WAIT), "B is not joined at the data server")
    ada_call = call_ids(data)[0]
    ada.wait_log(re.compile(r"Data: Participant Enter: 'Bob'"), 60)
    ada.wait_log("App: display: Wayland session through XWayland")
    before = set(bob.display.windows("."))

    # A: Start Presenting; the desktop's dialog asks, the assistive tool shares the monitor.
    window = ada.main_window(10)
    ada.wait_log(re.compile(r"Gui: Action Buttons: [^\n]*Start Presenting"), 60)
    tool = answer_dialog(j, desktop, "share")
    ada.display.focus_for_keys(window)
    mark = len(ada.log())
    ada.display.keys("alt+s")
    ada.wait_log("Request presentation?", 60, after=mark)
    check(data.command("GRANT %s KMRP 0" % ada_call).startswith("OK"), "the data server did not grant")
    check(answered(tool) == "ANSWERED Remote desktop Share", "the desktop's dialog was not answered (share-dialog.log)")
    ada.wait_log(re.compile(r"Capture: the desktop shares node \d+ \(%dx%d\)" % GNOME_SIZE), LONG_WAIT, after=mark)

    opened = wait_until(lambda: [w for w in bob.display.windows("^Presenter View") if w not in before], LONG_WAIT, 0.3)
    check(opened, "B's remote-screen window did not open:\n" + bob.tail(3000))
    remote = opened[0]
    # A's window away from the markers, as its user would drag it.
    desktop.xdo("windowmove", window, "400", "100")
    check(wait_until(lambda: x_window_rect(desktop, desktop.frame(window))[0] >= 300, LONG_WAIT, 0.3),
          "A's window did not move: %s" % (x_window_rect(desktop, desktop.frame(window)),))
    own = x_window_rect(desktop, desktop.frame(window))
    points = [("the Wayland client's marker", centre(wayland_marker), WAYLAND_RED),
              ("the X client's marker", centre(x_marker), X_GREEN),
              ("A's own window", centre(own), None)]
    # A place of the Wayland window that no other window covers.
    free = [(x, y) for x in range(16, GNOME_SIZE[0], 64) for y in range(bar + 16, GNOME_SIZE[1], 64)
            if not any(inside((x, y), to_corners(r), -8) for r in (own, x_marker, wayland_marker))]
    check(free, "no place of the Wayland window is left uncovered")
    points.append(("the Wayland window", free[len(free) // 2], WAYLAND_BLUE))
    for what, at, _ in points[:2]:
        check(not inside(at, to_corners(own), -4), "A's window %s covers %s at %s" % (own, what, at))
    seen = [None]

    def shows_monitor():
        width, height = window_size(bob, remote)
        left = (width - GNOME_SIZE[0]) // 2
        top = height - GNOME_SIZE[1] - left
        if left < 0 or top < left:
            seen[0] = "window %dx%d too small" % (width, height)
            return False
        dump = xwd_pixels(bob.display, j.folder, "b-window", remote, (left, top) + GNOME_SIZE)
        if not dump:
            return False
        seen[0] = [(what, at, pixel_at(dump, *at)) for what, at, _ in points]
        return all(green(colour) if want is None else near(colour, want)
                   for (_, _, want), (_, _, colour) in zip(points, seen[0]))
    check(wait_until(shows_monitor, LONG_WAIT, 0.5), "B's window does not show A's monitor at its places: %s"
          % (seen[0],))
    j.shot(bob, remote, "remote-screen-window-from-gnome")
    check(mutter_streams(desktop), "the desktop casts nothing while A presents")

    # The user presses the top bar's Stop Screen Sharing: A stops presenting and is told.
    mark = len(ada.log())
    tool = answer_dialog(j, desktop, "stop")
    check(answered(tool) == "ANSWERED top bar Stop Screen Sharing",
          "the top bar's Stop Screen Sharing was not pressed (share-dialog.log)")
    ada.wait_log("Gui: Error Dialog: The desktop stopped sharing your screen. Presenting has stopped.", LONG_WAIT,
                 after=mark)
    ada.wait_log(re.compile(r"Gui: Action Buttons: [^\n]*Start Presenting"), LONG_WAIT, after=mark)
    check(wait_until(lambda: remote not in bob.display.windows("^Presenter View"), LONG_WAIT, 0.3),
          "B's remote-screen window stayed open:\n" + bob.tail(3000))
    check(wait_until(lambda: not mutter_streams(desktop), LONG_WAIT, 0.5),
          "the desktop still casts after its Stop: %s" % mutter_streams(desktop))

    # A presents again; the user presses Cancel in the desktop's dialog.
    tool = answer_dialog(j, desktop, "cancel")
    mark = len(ada.log())
    ada.display.focus_for_keys(window)
    ada.display.keys("alt+s")
    ada.wait_log("Request presentation?", 60, after=mark)
    check(data.command("GRANT %s KMRP 0" % ada_call).startswith("OK"), "the data server did not grant again")
    check(answered(tool) == "ANSWERED Remote desktop Cancel", "the desktop's dialog was not cancelled (share-dialog.log)")
    ada.wait_log("Gui: Error Dialog: The desktop did not allow sharing your screen. Presenting has stopped.",
                 LONG_WAIT, after=mark)
    bob.quit()
    annotate_over_portal_picture(j, ada, desktop, window, wayland, points)
    ada.quit()


def annotate_over_portal_picture(j, ada, desktop, window, wayland, points):
    """A, not presenting, presses Annotate: the program asks the desktop's Screenshot portal and
    GNOME Shell asks once whether applications may take screenshots, which the assistive tool
    allows, as the user of a desktop that never asked before would. The overlay covers the monitor
    and shows the shell's picture: with the Wayland client gone from the desktop, which no grab
    of the X server ever saw, the desktop's own pictures still show its marker and window where
    they were. The program leaves no file of the portal's behind. One drag draws over the
    picture; Escape closes the overlay, A's window keeps the keyboard, and the desktop shows
    itself again, without the marker."""
    d = ada.display
    # The call information window that joining showed lies over the tool bar.
    close_call_information(ada)
    # The desktop's user folder, where GNOME's portal writes its pictures (into Pictures, or the
    # folder itself where it has none).
    home = os.path.join(j.folder, "ada")

    def pictures():
        return {os.path.join(top, n) for top, _, names in os.walk(home) for n in names if n.endswith(".png")}
    before = pictures()
    tool = answer_dialog(j, desktop, "allow")
    d.focus_for_keys(window)
    d.click(window, 18, 104)
    check(answered(tool) == "ANSWERED screenshot question Allow",
          "the shell's screenshot question was not answered (share-dialog.log):\n" + ada.tail(3000))
    check(wait_until(lambda: annotation_windows(d)[0], LONG_WAIT, 0.3),
          "the annotate button laid no overlay:\n%s\n%s" % (describe_stack(d), ada.tail(3000)))
    overlay = annotation_windows(d)[0]["id"]
    check(wait_until(lambda: x_window_rect(d, overlay) == (0, 0) + GNOME_SIZE
                     and "IsViewable" in d.run(["xwininfo", "-id", str(overlay)]), LONG_WAIT, 0.3),
          "the overlay does not cover the monitor: %s" % (x_window_rect(d, overlay),))
    # The overlay shows once the program has read the portal's file; this looks before the
    # desktop's own pictures, whose files come and go in the same folder, are taken.
    left = sorted(pictures() - before)
    check(not left, "the portal's picture files are left in the user's folder: %s" % left)
    wayland.stdin.close()
    wayland.wait(LONG_WAIT)

    marker, free = points[0][1], points[3][1]
    toolbar = annotation_windows(d)[1]
    check(toolbar, "the annotation tool window is not shown:\n" + describe_stack(d))
    # The checks look at places of the picture that none of the program's windows covers.
    for at in (marker, free):
        for covering in (x_window_rect(d, d.frame(toolbar["id"])), x_window_rect(d, d.frame(window))):
            check(not inside(at, to_corners(covering), -32), "a window of the program at %s covers %s"
                  % (covering, at))
    seen = [None]

    def desktop_shows(places):
        seen[0] = desktop_picture(j, desktop, [at for at, _ in places])
        return all(near(seen[0].get(at), want, 24) for at, want in places)
    places = [(marker, WAYLAND_RED), (free, WAYLAND_BLUE)]
    check(wait_until(lambda: desktop_shows(places), LONG_WAIT, 0.5),
          "the overlay does not show the picture of the monitor with the Wayland client: %s\n%s"
          % (seen[0], ada.tail(3000)))
    j.shot(ada, "root", "annotation-over-gnome-portal-picture")

    # One drag along the Wayland window's free row, on the overlay.
    start, stop = (free[0] - 40, free[1]), (free[0] + 40, free[1])
    d.pointer_to(overlay, *start)
    d.xdo("mousedown", "1")
    for x in range(start[0] + 10, stop[0] + 1, 10):
        d.xdo("mousemove", str(x), str(free[1]))
    d.xdo("mouseup", "1")
    check(wait_until(lambda: desktop_shows([(free, PEN_YELLOW), (marker, WAYLAND_RED)]), LONG_WAIT, 0.5),
          "the drag left no stroke over the picture: %s" % (seen[0],))

    d.focus_for_keys(window)
    d.keys("Escape")
    check(wait_until(lambda: not annotation_windows(d)[0], LONG_WAIT, 0.3),
          "Escape left the overlay open:\n" + describe_stack(d))
    check(d.xdo("getwindowfocus") == window, "after Escape the keyboard is not in A's window:\n" + describe_stack(d))
    check(wait_until(lambda: not near(desktop_picture(j, desktop, [marker]).get(marker), WAYLAND_RED, 24),
                     LONG_WAIT, 0.5),
          "after Escape the desktop still shows the Wayland client's marker, which had gone")


def desktop_picture(j, desktop, points):
    """The colours at points of a picture the desktop's Screenshot portal takes now (as a
    screenshot tool would take it; the desktop allows screenshots by then); {} when none came."""
    done = subprocess.run([SYSTEM_PYTHON, "-W", "ignore", os.path.join(FIXTURES, "portal_screenshot.py"),
                           "--timeout", str(LONG_WAIT)], env=desktop.desktop(), stdout=subprocess.PIPE,
                          stderr=open(os.path.join(j.folder, "portal-screenshot.log"), "ab"), timeout=LONG_WAIT + 30)
    out = done.stdout.decode(errors="replace").strip()
    if not out.startswith("PICTURE "):
        return {}
    path = out[len("PICTURE "):]
    try:
        size, pixels = png_pixels(path, points)
    finally:
        # The last one stays in the journey's folder, for a failure to be looked at.
        os.replace(path, os.path.join(j.folder, "desktop-picture.png"))
    check(size == GNOME_SIZE, "the desktop's picture is %s, not the monitor's %s" % (size, GNOME_SIZE))
    return {at: pixels[at][:3] for at in points if at in pixels}


def mutter_streams(desktop):
    """mutter's screen-cast streams (one for each running share)."""
    import mutter_desktop
    return mutter_desktop.screen_casts(desktop.desktop())


def x_window_rect(display, window):
    """(x, y, width, height) of an X window on the root."""
    info = display.run(["xwininfo", "-id", str(window)])
    values = dict(re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info))
    return tuple(int(values[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def centre(rect):
    return (rect[0] + rect[2] // 2, rect[1] + rect[3] // 2)


def to_corners(rect):
    return (rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3])
