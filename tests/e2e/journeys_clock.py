"""A presenter's wall clock set back while presenting (registered with the runner in journeys.py)."""

import os
import re
import time

from e2elib import LONG_WAIT, Display, Failure, Skip, User, check, have, lookup_guard, wait_until
from journeys import (chat_copy, chat_say, close_call_information, join_one_by_one, joined_calls, journey,
                      two_user_session, xwd_pixels)
from journeys_privacy import PRESENTING, near, remote_window, start_presenting

# Debian's libfaketime (scripts/setup.sh), which moves the wall clock of the process it is
# preloaded into.
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
A_SCREEN = (800, 600)
# The desktop's colour before the steps and after each of them: far from each other, from the
# green of the presenter's own windows and from the grey of the program's.
COLOURS = [(0x20, 0x60, 0xc0), (0xc0, 0x60, 0x20), (0x80, 0x20, 0x90), (0xa0, 0xa0, 0x20)]
HOUR = 3600
# The offsets of A's wall clock from the real one, in turn: three hours fast, set right (what NTP
# does to a laptop whose clock ran ahead), then an hour slow.
STEPS = [3 * HOUR, 0, -HOUR]
# A third participant whose details the data server sends A after each step.
PROBE_CALL, PROBE_CLIENT = "c1" * 16, "c2" * 16


def set_offset(path, seconds):
    """The offset libfaketime adds to the wall clock, which it reads afresh at every clock read
    (FAKETIME_NO_CACHE); replaced whole, so that no read sees half a line."""
    with open(path + ".new", "w", encoding="ascii") as f:
        f.write("%+d\n" % seconds)
    os.replace(path + ".new", path)


def clock_offset(stamp):
    """How far the wall clock of a log line's time stamp (a match of hours, minutes, seconds) is
    from this process's, in seconds (modulo a day, nearest to zero)."""
    hours, minutes, seconds = (int(v) for v in stamp.groups()[:3])
    now = time.localtime()
    delta = (hours * HOUR + minutes * 60 + seconds) - (now.tm_hour * HOUR + now.tm_min * 60 + now.tm_sec)
    return (delta + 12 * HOUR) % (24 * HOUR) - 12 * HOUR


def colour_share(user, j, remote, colour):
    """The share of B's remote-screen window near colour, sampled on a grid, or None when the window
    could not be read."""
    dump = xwd_pixels(user.display, j.folder, user.name + "-view", remote)
    if not dump:
        return None
    width, height, pixels = dump
    samples = [(pixels[at + 2], pixels[at + 1], pixels[at])
               for at in ((y * width + x) * 3 for y in range(0, height, 6) for x in range(0, width, 6))]
    return sum(1 for c in samples if near(c, colour)) / len(samples) if samples else None


@journey(21, "clock_set_back")
def clock_set_back(j):
    """A presents with her wall clock moved by libfaketime (the monotonic clock left alone, as NTP
    or the user leaves it); B views. A's clock is set three hours fast, set right again, then set
    an hour back; after each step A's desktop changes colour and B's picture shows the new colour.
    Then A's chat line reaches B and B is still in the session with A."""
    if not os.path.exists(FAKETIME):
        raise Skip("libfaketime is needed (scripts/setup.sh: libfaketime)")
    if not all(have(tool) for tool in ("xwd", "xsetroot")):
        raise Skip("xwd and xsetroot are needed (scripts/setup.sh: x11-apps, x11-xserver-utils)")
    service, data = two_user_session(j)
    homes = {name: os.path.join(j.folder, name) for name in ("ada", "bob")}
    for home in homes.values():
        os.makedirs(home, exist_ok=True)
    ada = User(j, "ada", Display(j.processes, homes["ada"], size="%dx%d" % A_SCREEN))
    bob = User(j, "bob", Display(j.processes, homes["bob"], size="1280x800"))
    clock = os.path.join(j.folder, "ada-clock")
    set_offset(clock, 0)
    base = ada.display.env()
    # The sanitizer runtime is linked into the program, so the preloaded libraries come before it;
    # its allocator reads the clock under its lock to time the return of memory to the system, and
    # the faked clock's first read allocates: that timing is left off.
    ada.extra_env = {"LD_PRELOAD": lookup_guard() + ":" + FAKETIME, "FAKETIME_TIMESTAMP_FILE": clock,
                     "FAKETIME_NO_CACHE": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1",
                     "ASAN_OPTIONS": base.get("ASAN_OPTIONS", "") + ":allocator_release_to_os_interval_ms=-1"}
    ada.dialog_answers = ["Show desktop to everyone in session? -> Yes"]
    d = ada.display
    d.run(["xsetroot", "-solid", "#%02x%02x%02x" % COLOURS[0]])
    join_one_by_one(service, data, (ada, bob))
    (ada_conn, ada_call), _ = joined_calls(data)
    ada.wait_log(re.compile(r"Data: Participant Enter: 'Bob'"), 60)
    bob.wait_log(re.compile(r"Data: Participant Enter: 'Ada'"), 60)
    for user in (ada, bob):
        close_call_information(user)
    window, b_window = ada.main_window(10), bob.main_window(10)
    before = set(bob.display.windows("."))
    start_presenting(ada, window, data, ada_call)
    remote = remote_window(bob, before, 0)

    def shows(colour, old):
        seen = {}

        def met():
            new, gone = colour_share(bob, j, remote, colour), colour_share(bob, j, remote, old)
            seen["last"] = (new, gone)
            return new is not None and gone is not None and new >= 0.2 and gone <= 0.01
        return wait_until(met, LONG_WAIT, 0.5) or seen.get("last")
    first = shows(COLOURS[0], COLOURS[1])
    check(first is True, "B's picture does not show A's desktop (share of its colour, of another: %r)" % (first,))

    for step, offset in enumerate(STEPS, 1):
        set_offset(clock, offset)
        # A's log stamps the arrival of a participant's details with her clock: it has moved, or
        # the journey would prove nothing.
        mark = len(ada.log())
        name = "Clock %d" % step
        check(data.command("PINFO %s %s 0 %s %d" % (PROBE_CALL, PROBE_CLIENT, name.encode().hex(), ada_conn))
              .startswith("OK"), "the data server did not send the details")
        line = ada.wait_log(re.compile(r"^(\d\d):(\d\d):(\d\d) Data: Participant Enter: '%s'" % name, re.M), 60,
                            after=mark)
        moved = clock_offset(line)
        check(abs(moved - offset) < 600, "A's clock is %+d s off, not %+d s" % (moved, offset))
        d.run(["xsetroot", "-solid", "#%02x%02x%02x" % COLOURS[step]])
        result = shows(COLOURS[step], COLOURS[step - 1])
        if result is not True:
            raise Failure("after A's clock was set to %+d s, B's picture does not show A's new desktop (share of the new "
                          "colour, of the old: %r; dumps in %s):\n%s" % (offset, result, j.folder, ada.tail(2000)))

    # The session held: A's line reaches B, and both are still joined.
    chat_say(ada, window, "Still here")
    check(wait_until(lambda: "Still here" in chat_copy(bob, b_window)[0], LONG_WAIT, 1.0),
          "A's chat line did not reach B:\n%s\n%s" % (ada.tail(2000), bob.tail(2000)))
    check(len(joined_calls(data)) == 2, "A or B left the session: %s" % data.command("CONNS"))
    for user in (ada, bob):
        check("Your Call is Disconnected" not in user.log(), "%s's call was disconnected:\n%s" % (user.name, user.tail(3000)))
    buttons = re.findall(r"Gui: Action Buttons: [^\n]*", ada.log())
    check(buttons and PRESENTING.search(buttons[-1]), "A no longer presents: %r" % buttons[-1:])
    check(remote in bob.display.windows("^Presenter View"), "B's remote-screen window closed:\n" + bob.tail(2000))
    ada.quit()
    bob.quit()
