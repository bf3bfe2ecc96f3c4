#!/usr/bin/env python3
"""A user's journeys through the real telarix program, end to end.

usage: journeys.py --program PATH [--journey NAME ...] [--jobs N] [--keep] [--list] [--screenshots DIR]

Each journey runs the program under its own Xvfb with openbox, as one or two users with their own
home and settings folders, against the local fixtures (the fake web service, the data server),
and drives it with xdotool as a user would: keys, typed text, links opened with xdg-open. It
checks what the user sees or gets: window titles, the dialog lines of the message-box test mode,
what the fixtures received, files and pictures.

Journeys run in parallel (--jobs, 2 by default). The runner prints, without asserting them, the
time from Enter on an access code to the joined state, the time from a link to the joined state,
and the GUI-thread stalls of 50 ms or more that the program's stall watch reports.

Exit status: 0 when every journey chosen passed or was skipped, 77 when all of them were skipped
(ctest's skip code), 1 otherwise.
"""

import argparse
import concurrent.futures
import os
import re
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2elib import (LONG_WAIT, SOURCE, DataServer, Failure, Journey, Phone, PresenceService,  # noqa: E402
                    Service, Skip, User, account_reply, check, children_of, have, scramble, session_reply,
                    wait_until)

JOURNEYS = {}

IDLE_BUTTONS = "Gui: Action Buttons: Audio Tuning Wizard"
ACCESS_CODE = "123456789"
JOINED = "Gui: Call Info: Session: " + ACCESS_CODE
# A signed-in account may add sessions; a guest may not.
SIGNED_IN = re.compile(r"Gui: Action Buttons: [^\n]*Add New Session")
NO_KEYRING = r"Gui: No keyring available"
A_GUID = "{7c9e6679-7425-40de-944b-e07fc1f90ae7}"
B_GUID = "{16fd2706-8baf-433b-82eb-8c7fada847da}"


def journey(number, name):
    def register(function):
        JOURNEYS[name] = (number, function)
        return function
    return register


# --- shared steps -----------------------------------------------------------------------------

def open_by_keys(user, window, keys, title, what):
    """Presses keys once, when window holds the focus, and waits for the window they open (its
    title a regular expression): a key given again could land in that window, were it slow."""
    check(user.display.focus(window, LONG_WAIT), "%s: the window did not take the focus" % user.name)
    for key in keys:
        user.display.keys(key)
    opened = user.display.window(title, LONG_WAIT)
    check(opened, "%s: %s:\n%s" % (user.name, what, user.tail(3000)))
    return opened


def open_preferences(user, window):
    """Tools, Preferences: the dialog's window id."""
    return open_by_keys(user, window, ("alt+t", "p"), "^Preferences$", "Preferences did not open")


def type_account(user, dialog, service, name, password):
    """The Account Setup tab with profiles off opens with the user name taking the keys; Tab
    goes on to the password, then (past the locked server field) to Advanced Settings, which
    unlocks the server field and selects its text. Back from there past the password, the user
    name, the profiles' check box and the tabs to the dialog's buttons: Apply, Cancel, OK."""
    d = user.display
    d.focus_for_keys(dialog)
    d.type(name)
    d.keys("Tab")
    d.type(password)
    d.keys("Tab")
    d.keys("space")
    d.type(service.url)
    d.keys("shift+Tab", times=7)
    d.keys("space")


def dial_by_keyboard(user, window, code):
    """A guest's start: once its prompt and network test are over, the access code typed in
    (enter_access_code). Returns the time of the Enter, when the program has looked the code up."""
    # A guest's start asks for a session to join, and whatever the answer, the window comes back
    # on screen after it: a window minimised before that would not stay so. The start-up network
    # test ends after it (it fails here: nothing answers on the test server's port), by when the
    # window's requests have reached the window manager.
    user.wait_log("Gui: Test Prompt: Join a Session")
    user.wait_log("Failed Initial Connectivity Test to Server")
    return enter_access_code(user, window, code)


def enter_access_code(user, window, code):
    """F1 (the program's global key) brings the minimised window forward with the number field
    focused; once the window holds the focus, the code is typed and Enter pressed, once. Returns
    the time of the Enter, when the program has looked the code up."""
    d = user.display
    # F1 on the window in front hides it: the key waits until the server has taken the focus
    # from the minimised window, which the window manager does a moment after. An activation the
    # program asked for before the minimise may still reach the window manager after it: only
    # the request to minimise is then made again.
    def minimised():
        if d.xdo("getwindowfocus") != window:
            return True
        if window in d.windows("."):
            d.xdo("windowminimize", "--sync", window)
        return False

    d.xdo("windowminimize", "--sync", window)
    check(wait_until(minimised, LONG_WAIT, 0.1),
          "%s: the minimised window kept the focus" % user.name)
    d.keys("F1")
    check(wait_until(lambda: d.xdo("getwindowfocus") == window, LONG_WAIT, 0.2),
          "%s: F1 did not bring the window forward:\n%s" % (user.name, user.tail(3000)))
    mark = len(user.log())
    d.keys("ctrl+a", "BackSpace")
    d.xdo("type", "--delay", "50", code)
    pressed = time.monotonic()
    d.keys("Return")
    try:
        user.wait_log(re.compile(r"Orv: Session Details: |Orv: Error "), LONG_WAIT, after=mark)
    except Failure:
        raise Failure("%s: the typed access code %s was not looked up:\n%s" % (user.name, code, user.tail(3000, after=mark)))
    return pressed


def close_call_information(user):
    """The call information window that joining shows a guest over the docks: Escape, once it
    holds the focus, closes it."""
    info = user.display.window("^Call Information$", 60)
    check(info, "%s: joining showed no call information window:\n%s" % (user.name, user.tail(2000)))
    user.display.focus_for_keys(info)
    user.display.keys("Escape")
    check(wait_until(lambda: info not in user.display.windows("^Call Information$"), LONG_WAIT, 0.2),
          "%s: Escape did not close the call information window" % user.name)


def register_link_handler(user):
    """The scheme handler registered as the README says (scripts/install-desktop-file.sh), in
    this user's desktop."""
    import subprocess
    done = subprocess.run(["bash", os.path.join(SOURCE, "scripts", "install-desktop-file.sh"), user.journey.program],
                          env=user.env(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=LONG_WAIT)
    check(done.returncode == 0, "install-desktop-file.sh failed:\n" + done.stdout.decode("utf-8", "replace"))


def open_link(user, link):
    """xdg-open in the user's desktop, as a click on a link in a browser would."""
    env = user.env()
    import subprocess
    started = time.monotonic()
    subprocess.run(["xdg-open", link], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=LONG_WAIT)
    return started


def window_size(user, window):
    shell = user.display.xdo("getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in shell.splitlines() if "=" in line)
    return int(values.get("WIDTH", 214)), int(values.get("HEIGHT", 500))


def two_user_session(j, announce_names=("Ada", "Bob")):
    """The fake service and data server for a session that two guests join."""
    data = DataServer(j.processes, j.folder)
    commands = {"getSessionGuidFromPin": [
        {"status": 200, "body": session_reply(data.port, announce_names[0], A_GUID)},
        {"status": 200, "body": session_reply(data.port, announce_names[1], B_GUID)}]}
    service = Service(j.processes, j.folder, commands=commands,
                      replies={"getSessionGuidFromPin": session_reply(data.port, "Guest", A_GUID)})
    return service, data


# The account's planned sessions at the fake service: name, access code.
PLANNED = [("Weekly planning", "111222333"), ("Design review", "444555666")]
USER_NAME, PASSWORD = "ada@example.org", "Typed-s3cret"


def meetings_reply():
    rows = "".join("<r><i>%d</i><p>%s</p><n>%s</n><vtn>2</vtn><l>1</l><pr>1</pr><pu>1</pu><s>2</s><ce>1</ce>"
                   "<cd>1</cd><unmuteSelf>1</unmuteSelf></r>" % (7 + n, code, name)
                   for n, (name, code) in enumerate(PLANNED))
    return "<zorbeth>%s</zorbeth>" % rows


def account_service(j, folder=None, **extra):
    """The fake service for the signed-in account: it knows the password and the planned sessions.
    folder: its own, beside another service of the journey (by default the journey's)."""
    reply = account_reply(USER_NAME, PASSWORD)
    replies = {"validateLogin": reply, "getMeetings": meetings_reply()}
    replies.update(extra)
    return Service(j.processes, folder or j.folder, commands={"validateLogin": [{"status": 200, "body": reply}] * 6},
                   replies=replies)


def sign_in(user, service, name=USER_NAME, password=PASSWORD):
    """Tools, Preferences: the account typed in; waits until the window shows the signed-in
    account. The dialog may stay open after that: Escape closes it, so that the keys that come
    next find the main window."""
    d = user.display
    dialog = open_preferences(user, user.main_window())
    type_account(user, dialog, service, name, password)
    if not wait_until(lambda: SIGNED_IN.search(user.log()), LONG_WAIT, 0.3):
        focused = d.xdo("getwindowfocus")
        raise Failure("%s: no sign-in after the account was typed (Preferences %s; the focus on %r):\n%s"
                      % (user.name, "open" if d.windows("^Preferences$") else "closed", d.title(focused),
                         user.tail(3000)))
    if d.windows("^Preferences$"):
        check(d.focus(dialog, LONG_WAIT), "%s: Preferences did not take the focus" % user.name)
        d.keys("Escape")
    check(wait_until(lambda: not d.windows("^Preferences$"), LONG_WAIT, 0.3),
          "%s: Preferences did not close" % user.name)


def clipboard(user, target=None):
    """What the user's clipboard holds (xclip), as text; with target, in that format."""
    args = ["xclip", "-o", "-selection", "clipboard"] + (["-t", target] if target else [])
    return user.display.run(args, timeout=20)


def window_picture(user, window):
    """The window's pixels as they are now (ImageMagick's import), to see that it changed."""
    import subprocess
    done = subprocess.run(["import", "-window", window, "rgb:-"], env=user.display.env(), stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=60)
    return done.stdout


# --- the journeys -----------------------------------------------------------------------------

def planned_in_dock(user, window):
    """The names the My Sessions dock lists, as the user copies them row by row (a click into the
    dock's list, Ctrl+Home, then Ctrl+C and Down for each row; xclip reads the clipboard)."""
    d = user.display
    user.wait_log("Gui: My Sessions: %d listed" % len(PLANNED), 60)
    width, height = window_size(user, window)
    names = []
    # The list fills the dock below the action buttons; its foot is empty.
    d.focus_for_keys(window)
    d.click(window, width // 2, height - 90)
    d.keys("ctrl+Home", "ctrl+c")
    check(wait_until(lambda: clipboard(user) in [name for name, _ in PLANNED], LONG_WAIT, 0.3),
          "Ctrl+C on the first row of My Sessions copied %r:\n%s" % (clipboard(user), user.tail(3000)))
    names.append(clipboard(user))
    for _ in range(len(PLANNED) - 1):
        # The copy lands when the program has handled the keys.
        d.keys("Down", "ctrl+c")
        name = wait_until(lambda: clipboard(user) not in names and clipboard(user), 20, 0.3)
        if not name:
            break
        names.append(name)
    return names


@journey(1, "first_start")
def first_start(j):
    """Empty profile: Preferences takes the service, user name and password; the program signs in;
    the status line shows the account's number and the My Sessions dock the account's planned
    sessions. Restart with the keyring held up for a while: it signs in by itself once the keyring
    answers, and the settings file holds no password."""
    if not have("xclip"):
        raise Skip("xclip is needed (scripts/setup.sh)")
    service = account_service(j)
    ada = User(j, "ada")
    ada.start(keyring=True)
    ada.wait_log("App: running")
    window = ada.main_window()
    j.shot(ada, window, "main-window")
    dialog = open_preferences(ada, window)
    j.shot(ada, dialog, "preferences")
    type_account(ada, dialog, service, USER_NAME, PASSWORD)

    check(wait_until(lambda: service.queries("validateLogin"), LONG_WAIT),
          "the service saw no sign-in:\n" + ada.tail(3000))
    check(any("eMail=ada%40example.org" in q for q in service.queries("validateLogin")), "the typed user name was not sent")
    check(any("command=validateLogin" in h and PASSWORD in h for h in service.heads()),
          "the typed password was not sent")
    # The window shows the signed-in account: the host's buttons appear, and the status line
    # names the account's own telephone number. The title stays the program's name and version:
    # it names a user only for a profile or guest alias, never the account that signed in.
    ada.wait_log(SIGNED_IN, 60)
    ada.wait_log("Gui: Call Info: My Number: 2001", 60)
    title = ada.display.title(window)
    check(re.match(r"^KN \d+(\.\d+)+", title), "main window title after sign-in: %r" % title)
    # The My Sessions dock lists the planned sessions that the service holds for the account.
    check(wait_until(lambda: service.queries("getMeetings"), 60), "the planned sessions were never asked for")
    listed = planned_in_dock(ada, window)
    check(sorted(listed) == sorted(name for name, _ in PLANNED),
          "My Sessions lists %r, the service holds %r" % (listed, PLANNED))
    ada.display.xdo("mousemove", "0", "0")  # no tool tip in the picture
    j.shot(ada, window, "main-window-signed-in")
    ada.quit()

    ini = open(ada.ini, encoding="utf-8").read()
    check("custom_webserver_url=" + service.url in ini, "the service address was not kept:\n" + ini)
    check(PASSWORD not in ini and "pref_acctPassword" not in ini, "the settings file holds the password:\n" + ini)

    # Restart: the program signs in by itself with the kept account, even when the keyring is
    # held up (stopped, as a loaded login or the keyring's own prompt holds it) from before the
    # program starts until past the time the program once gave up after: it waits for the
    # keyring, and the sign-in goes on when the keyring answers.
    before = len(service.queries("validateLogin"))
    meetings_before = len(service.queries("getMeetings"))
    heads_before = len(service.heads())
    ada.start(keyring=True, hold_keyring=True)
    ada.wait_log("App: running")
    ada.wait_log(re.compile(r"Gui: Keyring: still waiting for an answer|" + NO_KEYRING))
    check(not re.search(NO_KEYRING, ada.log()), "the held keyring was taken for none:\n" + ada.tail(3000))
    # The start's sign-in comes after its network test, and waits for the password.
    ada.wait_log("Setup: The account waits for its password from the keyring")
    ada.release_keyring()
    check(wait_until(lambda: len(service.queries("validateLogin")) > before, LONG_WAIT),
          "the restart did not sign in:\n" + ada.tail(3000))
    check(wait_until(lambda: any("validateLogin" in h and PASSWORD in h for h in service.heads()[heads_before:]), 30),
          "the restart's sign-in did not carry the kept password")
    ada.wait_log(SIGNED_IN, 60)
    check(wait_until(lambda: len(service.queries("getMeetings")) > meetings_before, 60),
          "after the restart the planned sessions were not asked for")
    if j.shots:
        # For the documentation: every page of Preferences, signed in (a click on each tab along
        # the top edge of the dialog).
        dialog = open_preferences(ada, ada.main_window())
        for page, x in (("general", 46), ("account", 147), ("audio", 255), ("network", 349)):
            before = window_picture(ada, dialog)
            ada.display.focus(dialog, 10)
            ada.display.xdo("mousemove", "--window", dialog, str(x), "16", "click", "1")
            # A page may take a while to fill (the audio page lists the sound devices).
            wait_until(lambda: window_picture(ada, dialog) != before, 30, 0.5)
            j.shot(ada, dialog, "preferences-" + page)
        ada.display.keys("Escape")
    ada.quit()
    ini = open(ada.ini, encoding="utf-8").read()
    check(PASSWORD not in ini and "pref_acctPassword" not in ini and scramble(PASSWORD) not in ini,
          "the settings file holds the password after the restart:\n" + ini)
    check(not re.search(NO_KEYRING, ada.log()), "the restart took the keyring for none:\n" + ada.tail(3000))


def chat_say(user, window, text):
    """Types a line into the chat editor at the foot of the window; Return sends it."""
    width, height = window_size(user, window)
    user.display.focus_for_keys(window)
    user.display.click(window, width // 2, height - 45)
    # Once more after the click: a window the program raised meanwhile may have taken the keys.
    user.display.focus_for_keys(window)
    user.display.type(text)
    user.display.keys("Return")


def chat_choose_last(user, window):
    """Picks the last entry of the chat dock's list of people (the other participant): the
    list opens on a click, a pop-up that holds the keys until End and Return close it."""
    d = user.display
    width, height = window_size(user, window)
    d.focus_for_keys(window)
    d.click(window, width // 2, height - 193)
    check(wait_until(lambda: popup_menu(d), LONG_WAIT, 0.2), "%s: the chat's list of people did not open" % user.name)
    d.keys("End", "Return")
    check(wait_until(lambda: not popup_menu(d), LONG_WAIT, 0.2), "%s: the chat's list of people stayed open" % user.name)


def chat_copy(user, window):
    """The chat view's text as the user copies it: the view's context menu, Select All, then Copy.
    Returns the clipboard as plain text and as HTML."""
    d = user.display
    width, height = window_size(user, window)
    d.focus_for_keys(window)
    for key in ("a", "c"):
        d.click(window, width // 2, height - 130, button=3)
        check(wait_until(lambda: popup_menu(d), LONG_WAIT, 0.2), "%s: the chat view's menu did not open" % user.name)
        d.keys(key)
        check(wait_until(lambda: not popup_menu(d), LONG_WAIT, 0.2),
              "%s: %r left the chat view's menu open" % (user.name, key))
    return clipboard(user), clipboard(user, "text/html")


@journey(2, "guest_join")
def guest_join(j):
    """Two guests join one session: A types the access code, B opens a telarix: link with xdg-open
    while the program runs. Each side's participant list learns of the other; A's public chat
    line, a line with an emoticon and a private line reach B."""
    if not have("xdg-open") or not have("xdg-mime"):
        raise Skip("xdg-utils is needed (scripts/setup.sh)")
    if not have("xclip"):
        raise Skip("xclip is needed (scripts/setup.sh)")
    service, data = two_user_session(j)
    ada, bob = User(j, "ada"), User(j, "bob")
    for user in (ada, bob):
        user.guest_settings(service)
        user.start()
    for user in (ada, bob):
        user.wait_log(IDLE_BUTTONS)

    pressed = dial_by_keyboard(ada, ada.main_window(), ACCESS_CODE)
    ada.wait_log(JOINED)
    j.figure("Enter on an access code to joined (s)", time.monotonic() - pressed)

    register_link_handler(bob)
    bob.main_window()
    clicked = open_link(bob, "telarix:" + ACCESS_CODE)
    bob.wait_log(JOINED)
    j.figure("xdg-open of a link to joined (s)", time.monotonic() - clicked)
    check(wait_until(lambda: data.joined() >= 2, LONG_WAIT), "the data server does not see both users joined")
    # Both participant lists hold both users.
    ada.wait_log(re.compile(r"Data: Participant Enter: [^\n]*Bob"), 60)
    bob.wait_log(re.compile(r"Data: Participant Enter: [^\n]*Ada"), 60)
    # Each side closes the call information that joining showed over the chat dock.
    info = ada.display.window("^Call Information$", 60)
    if info:
        j.shot(ada, info, "call-information")
    for user in (ada, bob):
        close_call_information(user)
    a_window, b_window = ada.main_window(10), bob.main_window(10)
    j.shot(ada, a_window, "main-window-in-session")
    # A public line, a line with an emoticon, and a private line to Bob.
    chat_say(ada, a_window, "Hello from Ada")
    chat_say(ada, a_window, "Smile :-)")
    chat_choose_last(ada, a_window)
    chat_say(ada, a_window, "Just for Bob")

    # B's view of Public Chat holds both public lines, the emoticon as its picture.
    def public_lines():
        plain, html = chat_copy(bob, b_window)
        return "Hello from Ada" in plain and re.search(r'<img [^>]*alt=":-\)"', html) and (plain, html)
    public = wait_until(public_lines, LONG_WAIT, 0.5)
    check(public, "A's public lines did not reach B's chat view: %r" % (chat_copy(bob, b_window),))
    if j.shots:
        # A click into the view ends the selection that copying made.
        width, height = window_size(bob, b_window)
        bob.display.xdo("mousemove", "--window", b_window, str(width // 2), str(height - 100), "click", "1")
        j.shot(bob, b_window, "main-window-chat")
    # B's conversation with Ada holds the private line and none of the public ones.
    chat_choose_last(bob, b_window)

    def private_lines():
        plain, _ = chat_copy(bob, b_window)
        return "Just for Bob" in plain and plain
    private = wait_until(private_lines, LONG_WAIT, 0.5)
    check(private, "A's private line is not in B's conversation with A: %r" % (chat_copy(bob, b_window),))
    check("Hello from Ada" not in private, "B's private conversation with A holds a public line: %r" % private)

    # Alt+D hangs up; both end cleanly.
    for user in (ada, bob):
        user.display.focus_for_keys(user.main_window(10))
        user.display.keys("alt+d")
    for user in (ada, bob):
        user.wait_log("Your Call is Disconnected")
        user.quit()


def joined_calls(data):
    """(control connection, call id hex) of the users joined at the data server, in joining order."""
    out = []
    for item in data.command("CONNS").split()[1:]:
        f = item.split(":")
        if len(f) >= 5 and f[1] == "control" and f[4] == "1":
            out.append((int(f[0]), f[2]))
    return sorted(out)


def call_ids(data):
    """The call ids (hex) of the users joined at the data server, in the order they joined."""
    return [call for _, call in joined_calls(data)]


def join_one_by_one(service, data, users):
    """Starts the users as guests of the fake service; each dials the access code by keyboard and
    is joined at the data server before the next dials."""
    for user in users:
        user.guest_settings(service)
        user.start()
    for user in users:
        user.wait_log(IDLE_BUTTONS)
    for count, user in enumerate(users, 1):
        dial_by_keyboard(user, user.main_window(), ACCESS_CODE)
        user.wait_log(JOINED)
        check(wait_until(lambda: len(joined_calls(data)) == count, LONG_WAIT),
              "%s is not joined at the data server" % user.name)


def xwd_pixels(display, folder, name, window="root", area=None):
    """(width, height, pixels) of a window dump (xwd), three bytes a pixel, blue green red, or
    None when the dump could not be read."""
    import subprocess
    path = os.path.join(folder, name + ".xwd")
    if window != "root":
        # A dump holds whatever covers the window. Giving another window the keys raises that one,
        # and a viewer window the test set aside may stand under it again once the program sizes
        # the viewer to the shared screen.
        display.xdo("windowraise", window)
    display.run(["xwd", "-silent", "-out", path] + (["-root"] if window == "root" else ["-id", window]))
    done = subprocess.run([sys.executable, os.path.join(SOURCE, "tests", "fixtures", "xwd_to_bgr.py"), path]
                          + [str(v) for v in (area or ())], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if done.returncode != 0:
        return None
    head, _, pixels = done.stdout.partition(b"\n")
    width, height = (int(v) for v in head.split())
    return width, height, pixels


def psnr(a, b):
    """Peak signal-to-noise ratio of two equally long pixel strings (100 when equal)."""
    import math
    if not a or len(a) != len(b):
        return 0.0
    total = sum((x - y) * (x - y) for x, y in zip(a, b))
    return 100.0 if total == 0 else 10.0 * math.log10(255.0 * 255.0 * len(a) / total)


def open_participant_menu(user, window, y, downs, scale=1):
    """A right click at height y (logical pixels; scale: the desktop's device pixels to one) on a
    row of the participant list (the dock under the action buttons), then Down to the entry
    (disabled entries are passed) and Return. The menu opens on the release, through a queued
    signal, as a window of its own, which then holds the keys."""
    d = user.display

    def shown():
        return set(d.xdo("search", "--onlyvisible", "--classname", ".").split())
    before = shown()
    d.focus_for_keys(window)
    d.click(window, 88 * scale, y * scale, button=3)
    check(wait_until(lambda: shown() - before, LONG_WAIT, 0.2),
          "%s: the participant menu did not open:\n%s" % (user.name, user.tail(2000)))
    d.keys(*(["Down"] * downs))
    d.keys("Return")


def root_pixels(display, area):
    """(width, height, pixels) of area (x, y, width, height) of the root window as the X server
    holds it, three bytes a pixel, blue green red, or None. Read with ImageMagick's import: xwd
    reads a window of a colormap of its own (Qt's are) through its whole rectangle, so the inside of
    the program's shaped outline would read black."""
    import subprocess
    x, y, width, height = area
    done = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y), "-depth", "8", "rgb:-"],
                          env=display.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
    rgb = done.stdout
    if done.returncode != 0 or len(rgb) != width * height * 3:
        return None
    bgr = bytearray(len(rgb))
    bgr[0::3], bgr[1::3], bgr[2::3] = rgb[2::3], rgb[1::3], rgb[0::3]
    return width, height, bytes(bgr)


def interior(pixels, width, height, band):
    """The pixels (three bytes each) of a width x height picture without a band of band pixels
    along its edges."""
    rows = [pixels[(y * width + band) * 3:(y * width + width - band) * 3] for y in range(band, height - band)]
    return b"".join(rows)


def pixel_at(dump, x, y):
    """(red, green, blue) at x, y of a dump from xwd_pixels or root_pixels."""
    width, _, pixels = dump
    at = (y * width + x) * 3
    return pixels[at + 2], pixels[at + 1], pixels[at]


def is_red(colour):
    return colour is not None and colour[0] >= 200 and colour[1] <= 60 and colour[2] <= 60


def is_black(colour):
    return all(c <= 16 for c in colour)


# A's desktop in the screen sharing journey: one wide X screen that the desktop makes two monitors
# of different sizes, the primary one on the right, at a scale of 200 %.
ADA_MONITORS = (("L", 0, 0, 800, 600), ("*R", 800, 0, 1024, 768))
ADA_PRIMARY = (800, 0, 1024, 768)
ADA_SCALE = 2
# The sharing outline's ring on A's monitor, in device pixels (two logical pixels at 200 %).
OUTLINE_BAND = 2 * ADA_SCALE


@journey(3, "screen_sharing")
def screen_sharing(j):
    """A presents (Start Presenting, the server grants); A's desktop is two monitors of different
    sizes with the primary one on the right, at a scale of 200 % (QT_SCALE_FACTOR), B's at 200 %
    too (Xft.dpi: 192). The red outline stands round A's primary monitor; B's remote-screen
    window shows that monitor pixel for pixel as A's root window holds it, but for the outline,
    which never reaches viewers (its pixels take the colours beside them), and in Scaled mode all
    of it in the room the window has; B keeps up with A's screen (journeys_keepup.py: a window
    changing ten times a second, typing, a photograph with text, a slow link); A grants B control from the participant list; B's
    click and typed text reach an X client (xev) on A's primary monitor where B aimed; A stops,
    B's window closes; A's annotation overlay then covers the primary monitor with its picture,
    pixel for pixel."""
    import subprocess
    from e2elib import Display
    if not all(have(tool) for tool in ("xwd", "xev", "xsetroot", "xrandr", "xrdb", "import")):
        raise Skip("xwd, xev, xsetroot, xrandr, xrdb and import are needed (scripts/setup.sh: x11-apps, x11-utils, "
                   "x11-xserver-utils, imagemagick)")
    service, data = two_user_session(j)
    homes = {name: os.path.join(j.folder, name) for name in ("ada", "bob")}
    for home in homes.values():
        os.makedirs(home, exist_ok=True)
    px, py, screen_w, screen_h = ADA_PRIMARY
    scale = ADA_SCALE
    ada = User(j, "ada", Display(j.processes, homes["ada"], size="1824x768", monitors=ADA_MONITORS),
               env={"QT_SCALE_FACTOR": str(scale)})
    # B's screen holds A's primary monitor unscaled with the window's frame around it.
    # Once the server grants the presentation she asked for, A says Yes to showing her desktop
    # (a question that answers No unless told).
    ada.dialog_answers = ["Show desktop to everyone in session? -> Yes"]
    # The whole monitor, A's own windows included, as A's settings ask (HideMe off; the outline is
    # never shown to viewers):
    # journey 17 (presenter_privacy) shows what viewers see of them with the default.
    ada.extra_settings = {"HideMe": "false"}
    bob = User(j, "bob", Display(j.processes, homes["bob"], size="1600x1200", dpi=96 * 2))
    ada.display.run(["xsetroot", "-solid", "#2060c0"])
    join_one_by_one(service, data, (ada, bob))
    ada_call = call_ids(data)[0]
    ada.wait_log(re.compile(r"Data: Participant Enter: 'Bob'"), 60)
    before = set(bob.display.windows("."))

    # A: Start Presenting (Alt+S) asks the server for the presentation, the server grants it.
    window = ada.main_window(10)
    ada.wait_log(re.compile(r"Gui: Action Buttons: [^\n]*Start Presenting"), 60)
    ada.display.focus_for_keys(window)
    mark = len(ada.log())
    ada.display.keys("alt+s")
    ada.wait_log("Request presentation?", 60, after=mark)
    check(data.command("GRANT %s KMRP 0" % ada_call).startswith("OK"), "the data server did not grant")
    ada.wait_log(re.compile(r"Gui: Action Buttons: [^\n]*Pause Presentation"), 60, after=mark)

    # The red outline stands round the primary monitor, on its outermost pixels, and nowhere on
    # the other one.
    ring = [(px, py + screen_h // 2), (px + screen_w - 1, py + screen_h // 2), (px + screen_w // 2, py),
            (px + screen_w // 2, py + screen_h - 1)]
    beside = [(px - 1, py + screen_h // 4), (px // 2, 0), (0, 300)]
    outline = [None]

    def outlined():
        dump = root_pixels(ada.display, (0, 0, 1824, 768))
        if not dump:
            return False
        outline[0] = [(p, pixel_at(dump, *p)) for p in ring + beside]
        return all(is_red(c) for _, c in outline[0][:len(ring)]) and not any(is_red(c) for _, c in outline[0][len(ring):])
    check(wait_until(outlined, LONG_WAIT, 0.5),
          "the sharing outline does not stand round A's primary monitor %dx%d+%d+%d (colours at %s)"
          % (screen_w, screen_h, px, py, outline[0]))

    # B: the remote-screen window opens and shows A's screen. The window is the picture in a
    # frame: a title bar on top and equal borders on the other sides.
    found = wait_until(lambda: [w for w in bob.display.windows("^Presenter View") if w not in before], LONG_WAIT, 0.3)
    check(found, "B's remote-screen window did not open:\n" + bob.tail(3000))
    remote = found[0]
    # The window may still be sized while B works through the first records, so where the picture
    # sits is measured again at each look rather than once.
    measured = [(0, 0)]

    def picture_place():
        """(left, top) of A's screen in B's window, or None while the window cannot show it unscaled."""
        width, height = window_size(bob, remote)
        measured[0] = (width, height)
        left = (width - screen_w) // 2
        top = height - screen_h - left
        return (left, top) if left >= 0 and top >= left else None
    best = [0.0]
    red_seen = [[]]
    ring_in_picture = [(x - px, y - py) for x, y in ring]

    def same_picture():
        place = picture_place()
        if place is None:
            return False
        screen = root_pixels(ada.display, ADA_PRIMARY)
        seen = xwd_pixels(bob.display, j.folder, "b-window", remote, place + (screen_w, screen_h))
        if not screen or not seen:
            return False
        # A's root holds the red outline on the monitor's outer device pixels; B's picture holds
        # what lies beside it there instead.
        red_seen[0] = [pixel_at(seen, *p) for p in ring_in_picture if is_red(pixel_at(seen, *p))]
        best[0] = max(best[0], psnr(interior(screen[2], screen_w, screen_h, OUTLINE_BAND),
                                    interior(seen[2], screen_w, screen_h, OUTLINE_BAND)))
        return best[0] >= 30.0 and not red_seen[0]
    # 30 dB: as close as the sharing library's own test asks of JPEG tiles. B's window holds the
    # monitor's device pixels one for one, although both desktops count logical pixels of two.
    check(wait_until(same_picture, LONG_WAIT, 0.5),
          "B's window (last %dx%d) does not show A's %dx%d primary monitor pixel for pixel (best PSNR %.1f dB; "
          "outline's red in it: %s; dumps in %s)" % (measured[0] + (screen_w, screen_h, best[0], red_seen[0], j.folder)))
    place = picture_place()
    check(place, "B's window (%dx%d) no longer shows A's screen unscaled" % measured[0])
    left, top = place
    normal_size = measured[0]
    j.note("B's window against A's primary monitor: PSNR %.1f dB" % best[0])
    j.shot(bob, remote, "remote-screen-window")

    # A change on A's screen (the desktop's colour) reaches B's window.
    probe = (left + screen_w - 64, top + screen_h - 64, 8, 8)  # desktop, beside A's windows

    def shows(colour):
        seen = xwd_pixels(bob.display, j.folder, "b-probe", remote, probe)
        if not seen:
            return False
        b, g, r = seen[2][0], seen[2][1], seen[2][2]
        return abs(r - colour[0]) < 40 and abs(g - colour[1]) < 40 and abs(b - colour[2]) < 40
    changed = time.monotonic()
    ada.display.run(["xsetroot", "-solid", "#c06020"])
    check(wait_until(lambda: shows((0xc0, 0x60, 0x20)), LONG_WAIT, 0.05), "A's new desktop colour did not reach B")
    j.figure("a change on A's screen to B's window showing it (s)", time.monotonic() - changed)

    # Changes many times a second, typing, a photograph with text and a slow link.
    from journeys_keepup import sharing_keeps_up
    sharing_keeps_up(j, ada, bob, remote, (left, top), data, ada_call)

    # Scaled (a double click in the window) in a window two thirds as large: the whole picture,
    # A's desktop to its edges, fills the room the window has.
    bob.display.pointer_to(remote, left + 200, top + 200)
    bob.display.xdo("click", "--repeat", "2", "--delay", "100", "1")
    bob.display.xdo("windowsize", remote, str(normal_size[0] * 2 // 3), str(normal_size[1] * 2 // 3))
    room = [None]

    def fills_room():
        width, height = window_size(bob, remote)
        if width >= normal_size[0] or height >= normal_size[1]:
            return False
        inner = (left, top, width - 2 * left, height - top - left)
        seen = xwd_pixels(bob.display, j.folder, "b-scaled", remote, inner)
        if not seen:
            return False
        dump = (inner[2], inner[3], seen[2])
        grid = [(x, y) for x in range(2, inner[2] - 2, 16) for y in range(2, inner[3] - 2, 16)]
        black = sum(1 for x, y in grid if is_black(pixel_at(dump, x, y)))
        right = any(not is_black(pixel_at(dump, x, inner[3] // 2)) for x in range(inner[2] - 6, inner[2]))
        bottom = any(not is_black(pixel_at(dump, inner[2] // 2, y)) for y in range(inner[3] - 6, inner[3]))
        room[0] = "room %dx%d, %d of %d samples black, picture at the right edge %s, at the bottom %s" % (
            inner[2], inner[3], black, len(grid), right, bottom)
        return black * 20 <= len(grid) and right and bottom
    check(wait_until(fills_room, LONG_WAIT, 0.5), "B's scaled window does not show all of A's screen in its room (%s)"
          % room[0])
    j.shot(bob, remote, "remote-screen-window-scaled")
    # Back to Normal, at the size the picture takes.
    bob.display.pointer_to(remote, left + 100, top + 100)
    bob.display.xdo("click", "--repeat", "2", "--delay", "100", "1")
    bob.display.xdo("windowsize", remote, str(normal_size[0]), str(normal_size[1]))
    check(wait_until(lambda: window_size(bob, remote) == normal_size, LONG_WAIT, 0.3),
          "B's window did not take its full size again (%dx%d)" % window_size(bob, remote))

    # A target on A's primary monitor: xev's window reports the clicks and keys it gets.
    events = os.path.join(j.folder, "xev.log")
    with open(events, "wb") as out:
        j.processes.add(subprocess.Popen(
            ["stdbuf", "-oL", "xev", "-geometry", "200x120+%d+%d" % (px + 700, py + 560), "-event", "keyboard",
             "-event", "button"], env=ada.display.env(), stdout=out, stderr=subprocess.STDOUT,
            stdin=subprocess.DEVNULL))
    target = ada.display.window("^Event Tester$", 30)
    check(target, "xev did not open its window on A's display")
    geometry = ada.display.xdo("getwindowgeometry", "--shell", target)
    placed = dict(line.split("=", 1) for line in geometry.splitlines() if "=" in line)
    # Where B aims: the middle of the target, in A's root window and in the shared picture.
    ax, ay = int(placed["X"]) + 100, int(placed["Y"]) + 60
    tx, ty = ax - px, ay - py

    # The call information window that opened with the session covers A's participant list.
    close_call_information(ada)

    # A grants control to B from the participant list (B's row, the fourth entry: Grant Control).
    mark = len(bob.log())
    ada.wait_log(re.compile(r"Data: Participant Enter: 'Bob'"), 60)
    open_participant_menu(ada, window, 159 + 18, 3, scale)
    bob.wait_log("You are now doing remote control", 60, after=mark)

    # B clicks the target in its window and types: both reach xev on A's display. The journeys'
    # window manager has no mouse bindings, so a click does not focus a window there: A's desktop
    # gives the target the keyboard as a click-to-focus desktop would.
    check(ada.display.focus(target, 30), "the target window on A's display did not take the keyboard")

    bob.display.focus_for_keys(remote)
    bob.display.click(remote, left + tx, top + ty)
    check(wait_until(lambda: "ButtonRelease" in open(events, errors="replace").read(), LONG_WAIT, 0.2),
          "B's click did not reach A's display:\n" + bob.tail(2000))
    x, y = (int(v.split(":")[1]) for v in ada.display.xdo("getmouselocation").split()[:2])
    check(abs(x - ax) <= 3 and abs(y - ay) <= 3,
          "A's pointer is at %d,%d, not at %d,%d where B clicked" % (x, y, ax, ay))
    bob.display.type("telarix42")

    def typed():
        text = open(events, errors="replace").read()
        return "".join(re.findall(r'KeyPress event.*?XLookupString gives 1 bytes: \(..\) "(.)"', text, re.S))
    check(wait_until(lambda: "telarix42" in typed(), 60, 0.3), "B's typing reached A as %r" % typed())

    # A stops sharing (Pause Presentation, Alt+P); B's window closes.
    mark = len(ada.log())
    ada.display.focus_for_keys(window)
    ada.display.keys("alt+p")
    ada.wait_log(re.compile(r"Gui: Action Buttons: [^\n]*Resume Presentation"), 60, after=mark)
    check(wait_until(lambda: remote not in bob.display.windows("^Presenter View"), LONG_WAIT, 0.3),
          "B's remote-screen window stayed open:\n" + bob.tail(3000))
    bob.quit()

    # A's annotate button (in a session the third of the tool bar down the main window's left side): the
    # overlay covers the primary monitor and shows the picture taken of it, one pixel for one;
    # the target stands where it stood.
    d = ada.display
    target_area = (int(placed["X"]), int(placed["Y"]), 200, 120)
    screen = root_pixels(d, target_area)
    d.focus_for_keys(window)
    d.click(window, 18 * scale, 104 * scale)
    check(wait_until(lambda: annotation_windows(d)[0], LONG_WAIT, 0.3),
          "the annotate button laid no overlay:\n%s\n%s" % (describe_stack(d), ada.tail(3000)))
    overlay = annotation_windows(d)[0]
    covers = [None]

    def over_primary():
        info = d.run(["xwininfo", "-id", str(overlay["id"])])
        values = dict(re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info))
        covers[0] = tuple(int(values.get(k, -1)) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                                             "Width", "Height"))
        return "IsViewable" in info and covers[0] == ADA_PRIMARY
    check(wait_until(over_primary, LONG_WAIT, 0.3),
          "the overlay covers %s, not A's primary monitor %s" % (covers[0], ADA_PRIMARY))
    shown = [0.0]

    def target_shown():
        seen = root_pixels(d, target_area)
        shown[0] = psnr(screen[2], seen[2]) if screen and seen else 0.0
        return shown[0] >= 40.0
    check(wait_until(target_shown, LONG_WAIT, 0.5),
          "the overlay does not show the target where it stands, pixel for pixel (PSNR %.1f dB; dumps in %s)"
          % (shown[0], j.folder))
    j.shot(ada, "root", "annotation-overlay-on-primary-monitor")
    ada.quit()


def board_pixels(user, window, folder, name):
    """The pixels of one window as (width, height, BGR bytes), from xwd."""
    return xwd_pixels(user.display, folder, "%s-%s" % (user.name, name), window) or (0, 0, b"")


# Where the Annotate button sits in the main window's tool bar (left column, below the phone, the
# participant list and the recordings button), away from its menu corner.
ANNOTATE_BUTTON = (14, 128)
WHITEBOARD = "^Whiteboard"


def open_whiteboard(user, window):
    """Shift and a click on the Annotate button opens the whiteboard instead of the desktop
    annotations; the whiteboard window's id."""
    d = user.display
    before = set(popups(d))
    d.focus_for_keys(window)
    d.click(window, ANNOTATE_BUTTON[0], ANNOTATE_BUTTON[1], held="shift")
    d.xdo("mousemove", "0", "0")  # away, so that no tool tip comes up over the button
    board = d.window(WHITEBOARD, LONG_WAIT)
    check(board, "%s: Shift and a click on Annotate did not open the whiteboard:\n%s" % (user.name, user.tail(3000)))
    # The button keeps its hold running after a Shift-click, so the menu of a signed-in user's
    # button (one entry, Desktop Annotations) follows the press a second later. The pop-up
    # takes the keys until one Escape closes it.
    menu = wait_until(lambda: set(popups(d)) - before, LONG_WAIT, 0.2)
    check(menu, "%s: the Annotate button's menu did not follow the Shift-click" % user.name)
    d.keys("Escape")
    check(wait_until(lambda: not set(popups(d)) & menu, LONG_WAIT, 0.2),
          "%s: Escape left the Annotate button's menu open" % user.name)
    return board


def share_whiteboard(user, board, viewer, data):
    """Sharing, Start Sharing Whiteboard (Alt+A, S): the moderator gives itself the whiteboard
    right and the data server, which knows it as a moderator, passes the grant on in its own name
    to every participant (a participant's program takes a right only from the server or a
    moderator it knows as one). The viewer's whiteboard opens by itself; its id."""
    d = user.display
    # The menu that Alt+A opens takes the S: the program handles the keys in turn.
    d.focus_for_keys(board)
    d.keys("alt+a")
    d.keys("s")
    check(wait_until(lambda: data.count(35, "control") >= 1, LONG_WAIT, 0.2),
          "%s: Start Sharing Whiteboard sent no grant of the whiteboard right:\n%s" % (user.name, user.tail(3000)))
    packet = bytes.fromhex(data.command("LAST 35 control").split()[1])
    code = packet[38:42]
    check(code == b"ZBWB", "the grant is not for the whiteboard: %r" % code)
    shared = viewer.display.window(WHITEBOARD, LONG_WAIT)
    check(shared, "%s: the whiteboard did not open on the viewer's side:\n%s" % (viewer.name, viewer.tail(3000)))
    return shared


# The drawing tools in the whiteboard's left tool bar, from the slide's top left corner: the
# column, and each tool's row.
TOOLS = (-25, {"Select": 108, "Rectangle": 172, "Line": 268, "Text": 364})


def slide_rect(user, window, folder):
    """Where the (empty, white) slide sits in the whiteboard window once it is painted: x, y,
    width, height; the longest white run across the middle of the window, then down the middle
    of that run."""
    found = wait_until(lambda: find_slide(*board_pixels(user, window, folder, "slide")), 60, 0.5)
    check(found, "%s: no slide found in the whiteboard window" % user.name)
    return found


def find_slide(width, height, pixels):
    if not pixels:
        return None

    def white(x, y):
        i = (y * width + x) * 3
        return pixels[i:i + 3] == b"\xff\xff\xff"

    def longest(points):
        best, start = (0, 0), None
        for n, point in enumerate(points + [None]):
            if point is not None and white(*point):
                start = n if start is None else start
                continue
            if start is not None and n - start > best[1] - best[0]:
                best = (start, n)
            start = None
        return best
    x0, x1 = longest([(x, height // 2) for x in range(width)])
    y0, y1 = longest([((x0 + x1) // 2, y) for y in range(height)])
    if x1 - x0 < 200 or y1 - y0 < 200:
        return None
    return x0, y0, x1 - x0, y1 - y0


def draw_shape(user, window, slide, tool, start, end):
    """Chooses a tool and drags from start to end (points on the slide)."""
    d = user.display
    x0, y0 = slide[0], slide[1]
    d.xdo("mousemove", "--window", window, str(x0 + TOOLS[0]), str(y0 + TOOLS[1][tool]), "click", "1")
    d.xdo("mousemove", "--window", window, str(x0 + start[0]), str(y0 + start[1]), "mousedown", "1")
    steps = 8
    for n in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * n // steps
        y = start[1] + (end[1] - start[1]) * n // steps
        d.xdo("mousemove", "--window", window, str(x0 + x), str(y0 + y))
    d.xdo("mouseup", "1")


LINE = ((60, 60), (260, 140))
RECTANGLE = ((300, 200), (500, 330))
TEXT_AT = (80, 300)
INSET = 8  # the presenter's slide has a red frame


def slide_pixels(user, window, slide, folder, name):
    """The inside of the slide (without the presenter's frame): (width, BGR bytes)."""
    width, height, pixels = board_pixels(user, window, folder, name)
    x, y, w, h = slide[0] + INSET, slide[1] + INSET, slide[2] - 2 * INSET, slide[3] - 2 * INSET
    if not pixels or x + w > width or y + h > height:
        return w, b""
    rows = [pixels[((y + r) * width + x) * 3:((y + r) * width + x + w) * 3] for r in range(h)]
    return w, b"".join(rows)


def pictures_differ(a, b, tolerance=48, allowed=0.002):
    """None when two slide pictures match (a few stray pixels allowed), else what differs."""
    (w, first), (_, second) = a, b
    if not first or len(first) != len(second):
        return "no picture or pictures of different sizes"
    bad = sum(1 for i in range(0, len(first), 3)
              if max(abs(first[i] - second[i]), abs(first[i + 1] - second[i + 1]), abs(first[i + 2] - second[i + 2])) > tolerance)
    if bad > allowed * len(first) // 3:
        return "%d of %d pixels differ" % (bad, len(first) // 3)
    return None


def has_ink(picture, boxes):
    """Whether each box (two points on the slide) holds dark pixels."""
    w, pixels = picture
    if not pixels:
        return False
    for (x0, y0), (x1, y1) in boxes:
        dark = 0
        for y in range(y0 - INSET, y1 - INSET):
            for x in range(x0 - INSET, x1 - INSET):
                i = (y * w + x) * 3
                dark += max(pixels[i:i + 3]) < 128
        if dark < 20:
            return False
    return True


def write_text(user, window, slide, at, text):
    """The text tool, a click where the text goes, the text typed into the text editor and
    Shift+Return to finish it."""
    d = user.display
    x0, y0 = slide[0], slide[1]
    d.xdo("mousemove", "--window", window, str(x0 + TOOLS[0]), str(y0 + TOOLS[1]["Text"]), "click", "1")
    d.xdo("mousemove", "--window", window, str(x0 + at[0]), str(y0 + at[1]), "click", "1")
    editor = d.window("^Text Editor$", 60)
    check(editor, "%s: the text editor did not open:\n%s" % (user.name, user.tail(3000)))
    # The editor takes the keyboard once the window manager hands it over.
    d.focus_for_keys(editor)
    d.type(text)
    d.keys("shift+Return")
    check(wait_until(lambda: not d.windows("^Text Editor$"), LONG_WAIT, 0.3),
          "%s: Shift+Return left the text editor open" % user.name)


def file_dialog(user, window, key, title, path):
    """A key that opens a file dialog; the path typed into its file name field and Enter."""
    d = user.display
    # Each key once its window holds the focus: a loaded machine takes a while to show the
    # dialog, and a key pressed meanwhile would go elsewhere.
    check(d.focus(window, LONG_WAIT), "%s: the window did not take the focus for %s" % (user.name, key))
    d.keys(key)
    dialog = d.window(title, LONG_WAIT)
    check(dialog, "%s: %s did not open the %s dialog:\n%s" % (user.name, key, title, user.tail(3000)))
    check(d.focus(dialog, LONG_WAIT), "%s: the %s dialog did not take the focus" % (user.name, title))
    d.keys("ctrl+a", "BackSpace")
    d.type(path)
    d.keys("Return")
    check(wait_until(lambda: not d.windows(title), 60, 0.3), "%s: the %s dialog stayed open" % (user.name, title))


@journey(4, "whiteboard")
def whiteboard(j):
    """A signed-in moderator opens the whiteboard from the main window, shares it and draws a
    line, a rectangle and a text; the other participant's whiteboard shows the same slide. A
    saves the workbook through the Save dialog, closes it, opens it again through the Open
    dialog, and Ctrl+Z takes the text away again. Last A opens a workbook with a picture, which
    B's whiteboard shows too."""
    if not have("xwd"):
        raise Skip("xwd is needed (scripts/setup.sh)")
    data = DataServer(j.processes, j.folder)
    # The whiteboard is open to staff accounts of this edition.
    account = account_reply(USER_NAME, PASSWORD).replace("<st>false</st>", "<st>true</st>")
    # Ada moderates the session, so she may take the whiteboard.
    ada_session = session_reply(data.port, "Ada", A_GUID).replace("<l>1</l>", "<mod>1</mod><l>1</l>")
    commands = {"validateLogin": [{"status": 200, "body": account}] * 6,
                "getSessionGuidFromPin": [{"status": 200, "body": ada_session},
                                          {"status": 200, "body": session_reply(data.port, "Bob", B_GUID)}]}
    service = Service(j.processes, j.folder, commands=commands, replies={"validateLogin": account})
    ada, bob = User(j, "ada"), User(j, "bob")
    bob.guest_settings(service)
    bob.start()
    ada.start(keyring=True)
    ada.wait_log("App: running")
    a_window = ada.main_window()
    sign_in(ada, service)
    bob.wait_log(IDLE_BUTTONS)

    dial_by_keyboard(ada, a_window, ACCESS_CODE)
    ada.wait_log(JOINED)
    dial_by_keyboard(bob, bob.main_window(), ACCESS_CODE)
    bob.wait_log(JOINED)
    check(wait_until(lambda: data.joined() >= 2, LONG_WAIT), "the data server does not see both users joined")
    ada.wait_log(re.compile(r"Data: Participant Enter: [^\n]*Bob"), 60)
    # The web service made A moderator: the data server learns it as the service tells it.
    check(data.command("MODERATOR %s" % call_ids(data)[0]).startswith("OK"), "the data server did not take A's role")
    a_board = open_whiteboard(ada, a_window)
    a_slide = slide_rect(ada, a_board, j.folder)
    b_board = share_whiteboard(ada, a_board, bob, data)
    b_slide = slide_rect(bob, b_board, j.folder)
    check(a_slide[2:] == b_slide[2:], "the slides differ in size: %s and %s" % (a_slide, b_slide))

    def same_on_both(name):
        """A's slide once both the line and rectangle regions hold ink, then B's slide equal to it."""
        a_picture = slide_pixels(ada, a_board, a_slide, j.folder, "a-" + name)
        found = wait_until(lambda: pictures_differ(slide_pixels(bob, b_board, b_slide, j.folder, "b-" + name),
                                                   a_picture) is None, 60, 0.5)
        check(found, "B's whiteboard does not show A's slide (%s): %s" % (
            name, pictures_differ(slide_pixels(bob, b_board, b_slide, j.folder, "b-" + name), a_picture)))
        return a_picture

    draw_shape(ada, a_board, a_slide, "Line", LINE[0], LINE[1])
    draw_shape(ada, a_board, a_slide, "Rectangle", RECTANGLE[0], RECTANGLE[1])
    check(wait_until(lambda: has_ink(slide_pixels(ada, a_board, a_slide, j.folder, "a-shapes"), (LINE, RECTANGLE)), 60, 0.5),
          "the line and the rectangle do not show on A's slide")
    shapes = same_on_both("shapes")
    write_text(ada, a_board, a_slide, TEXT_AT, "Hello board")
    check(wait_until(lambda: has_ink(slide_pixels(ada, a_board, a_slide, j.folder, "a-text"),
                                     ((TEXT_AT, (TEXT_AT[0] + 40, TEXT_AT[1] + 30)),)), 60, 0.5),
          "the text does not show on A's slide")
    drawn = same_on_both("text")
    j.shot(ada, a_board, "whiteboard")

    # Save through the Save dialog, close the workbook, open it again through the Open dialog.
    path = os.path.join(ada.home, "lesson.zbd")
    file_dialog(ada, a_board, "ctrl+s", "^Save Document$", path)
    check(wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 60, 0.3),
          "the workbook was not saved:\n" + ada.tail(3000))

    ada.display.focus_for_keys(a_board)
    ada.display.keys("ctrl+w")
    check(wait_until(lambda: pictures_differ(slide_pixels(ada, a_board, a_slide, j.folder, "a-closed"), drawn),
                     LONG_WAIT, 0.5), "Ctrl+W did not close the workbook")
    file_dialog(ada, a_board, "ctrl+o", "^Open Document$", path)
    check(wait_until(lambda: pictures_differ(slide_pixels(ada, a_board, a_slide, j.folder, "a-reopened"), drawn) is None,
                     60, 0.5), "the reopened workbook does not show the saved slide:\n" + ada.tail(3000))
    same_on_both("reopened")
    # Undo reaches back past the reopening: the text goes, the line and the rectangle stay.
    ada.display.focus_for_keys(a_board)
    ada.display.keys("ctrl+z")
    check(wait_until(lambda: pictures_differ(slide_pixels(ada, a_board, a_slide, j.folder, "a-undone"), shapes) is None,
                     60, 0.5), "Ctrl+Z after the reopening did not take the text away: %s" % pictures_differ(
                         slide_pixels(ada, a_board, a_slide, j.folder, "a-undone"), shapes))
    same_on_both("undone")

    # A workbook with a picture, written by the independent codec, opened while presenting: B's
    # whiteboard shows its current slide with the picture, not a placeholder.
    example = os.path.join(ada.home, "example.zbd")
    import subprocess
    subprocess.run([sys.executable, os.path.join(SOURCE, "tests", "fixtures", "whiteboard", "wbcodec.py"),
                    "example", example, os.path.join(j.folder, "example.png")], check=True)
    file_dialog(ada, a_board, "ctrl+o", "^Open Document$", example)
    check(wait_until(lambda: pictures_differ(slide_pixels(ada, a_board, a_slide, j.folder, "a-example"), drawn),
                     60, 0.5), "the opened example workbook does not show on A's slide:\n" + ada.tail(3000))
    same_on_both("example")
    for user in (ada, bob):
        user.quit()


def phone_settings(user, service):
    """The fake service and the silent audio driver (no sound card here)."""
    import uuid
    user.write_settings({"custom_webserver_url": service.url, "custom_voipSilentAudio": "true",
                         "pref_loginGuid": scramble("{%s}" % uuid.uuid4()), "pref_loginKey": "4711"})


def back_to_main_window(user, window):
    """A call that connects brings its information forward in a window of its own, which takes
    the focus; the user goes back to the main window once it has."""
    d = user.display
    info = d.window("^Call Information$", LONG_WAIT)
    check(info, "%s: the call's information was not shown:\n%s" % (user.name, user.tail(3000)))
    check(wait_until(lambda: d.xdo("getwindowfocus") == info, LONG_WAIT, 0.2),
          "%s: the call's information did not take the focus:\n%s" % (user.name, user.tail(3000)))
    check(d.focus(window, LONG_WAIT), "%s: the main window did not take the focus back" % user.name)


def press_tones(user, phone, keys):
    """Dial-pad keys pressed once each in the main window during a call reach the other phone
    as DTMF."""
    for key, tone in keys:
        mark = len(phone.lines())
        user.display.keys(key)
        check(wait_until(lambda: "RX DTMF " + tone in phone.lines()[mark:], LONG_WAIT, 0.1),
              "the key %s did not reach the other phone as a tone:\n%s\n%s"
              % (key, "\n".join(phone.lines()[-30:]), user.tail(3000)))


def hang_up(user, phone):
    """Alt+D in the main window hangs up: the other phone gets the hang-up."""
    mark = len(phone.lines())
    user.display.keys("alt+d")
    check(wait_until(lambda: any(l.startswith("RX HANGUP") for l in phone.lines()[mark:]), LONG_WAIT, 0.2),
          "Alt+D did not hang the call up:\n%s\n%s" % ("\n".join(phone.lines()[-20:]), user.tail(3000)))


@journey(5, "voice")
def voice(j):
    """The phone dials the scripted IAX2 telephone from an access code that names a one-to-one
    call; the dial pad's keys reach it as tones; Alt+D hangs up. Then the telephone calls in: the
    call rings, Shift+F1 answers, the tones go through, Alt+D hangs up."""
    phone = Phone(j.processes, j.folder, name="called")
    call_code = "555000111"
    reply = ("<zorbeth><pin>%s</pin><voippin>2915</voippin><title>Call Jane</title><cid>1</cid><v>1</v>"
             "<voipip>127.0.0.1:%d</voipip><s>3</s><clientGuid>%s</clientGuid><alias>Ada</alias></zorbeth>"
             % (call_code, phone.port, A_GUID))
    service = Service(j.processes, j.folder, replies={"getSessionGuidFromPin": reply})
    ada = User(j, "ada")
    phone_settings(ada, service)
    ada.start()
    ada.wait_log(IDLE_BUTTONS)
    port = int(ada.wait_log(re.compile(r"VoIP: listening on UDP port (\d+)"), 60).group(1))
    window = ada.main_window()

    # Out: the access code's session is a one-to-one call to the telephone's number.
    mark = len(ada.log())
    pressed = dial_by_keyboard(ada, window, call_code)
    called = phone.wait_line("CALLED 2915")
    j.figure("Enter on an access code to the other phone called (s)", time.monotonic() - pressed)
    # The call information dialog holds the access code, title and dial-in numbers but no codec;
    # the program's log names the codec it prefers and then the one the telephone chose, which
    # the call uses.
    ada.wait_log("Gui: Call Info: Session: " + call_code, 60, after=mark)
    chosen = {"format=4": "uLaw", "format=8": "aLaw"}.get(called.split()[-1])
    in_use = ada.wait_log(re.compile(r"VoIP: Audio Codec in Use: (\w+)"), 60, after=mark).group(1)
    check(in_use == chosen, "outgoing call: the program uses %s, the telephone chose %s" % (in_use, called))
    back_to_main_window(ada, window)
    press_tones(ada, phone, [("5", "5"), ("numbersign", "#")])
    hang_up(ada, phone)

    # In: the telephone calls; the call rings (the answer dialog shows), Shift+F1 answers.
    caller = Phone(j.processes, j.folder, name="caller", args=["--dial", "2915", "--target", "127.0.0.1:%d" % port, "--name", "Jane",
                                           "--callerid", "5550100"])
    ada.wait_log("VoIP: In Coming Call from 'Jane'", 60)
    ringing = ada.display.window("^Answer Incoming Call\\?$", 60)
    check(ringing, "the incoming call did not ring (no answer dialog)")
    j.shot(ada, ringing, "incoming-call")
    mark = len(ada.log())
    ada.display.keys("shift+F1")
    caller.wait_line("ANSWERED", timeout=60)
    ada.wait_log("Gui: Call Info: Call From: 5550100", 60)
    # The calling telephone offers u-law only.
    in_use = ada.wait_log(re.compile(r"VoIP: Audio Codec in Use: (\w+)"), 60, after=mark).group(1)
    check(in_use == "uLaw", "incoming call: the program uses %s for a caller that offers u-law only" % in_use)
    back_to_main_window(ada, window)
    press_tones(ada, caller, [("7", "7"), ("asterisk", "*")])
    hang_up(ada, caller)
    ada.quit()


ROOT_COLOUR = (0x20, 0x40, 0x60)
PEN_YELLOW = (255, 255, 0)  # a fresh profile draws in yellow, 7 pixels wide


def client_windows(display):
    """The window manager's managed windows, bottom of the stack first, with the properties that
    tell them apart: name, type, state and transient owner."""
    stack = re.findall(r"0x[0-9a-f]+", display.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"]))
    out = []
    for window in stack:
        props = display.run(["xprop", "-id", window, "WM_CLASS", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                             "WM_TRANSIENT_FOR"])
        owner = re.search(r"WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)", props)
        out.append(dict(id=int(window, 16), props=props, owner=int(owner.group(1), 16) if owner else None))
    return out


def annotation_windows(display):
    """(overlay, tool window, all managed windows): the program's full-screen window and its
    utility window, or None for one not mapped."""
    windows = client_windows(display)
    ours = [w for w in windows if '"telarix"' in w["props"]]
    overlay = next((w for w in ours if "_NET_WM_STATE_FULLSCREEN" in w["props"]), None)
    tool = next((w for w in ours if "_NET_WM_WINDOW_TYPE_UTILITY" in w["props"]), None)
    return overlay, tool, windows


def tool_window_reachable(display):
    """The tool window's id once it is stacked above the overlay and the main window (which comes
    back over the overlay and may cover it) and its transient owner is a live window the window
    manager knows (a stale owner leaves it under everything)."""
    overlay, tool, windows = annotation_windows(display)
    if not overlay or not tool:
        return None
    ids = [w["id"] for w in windows]
    ours = [w["id"] for w in windows if '"telarix"' in w["props"]]
    if ids.index(tool["id"]) != max(ids.index(w) for w in ours):
        return None
    if tool["owner"] is not None and tool["owner"] not in ids:
        return None
    return tool["id"]


def describe_stack(display):
    return "\n".join("0x%x %s" % (w["id"], w["props"].replace("\n", " | ")) for w in client_windows(display))


def screen_pixel(display, folder, x, y):
    """The colour at x,y of the screen as the user sees it (xwd of the root window)."""
    dump = xwd_pixels(display, folder, "screen", "root", (x, y, 1, 1))
    pixel = dump[2][:3] if dump else b""
    return (pixel[2], pixel[1], pixel[0]) if len(pixel) == 3 else None


def png_pixels(path, points):
    """The colours of a PNG at points, read by the independent PNG reader (png_probe.py)."""
    import subprocess
    done = subprocess.run([sys.executable, os.path.join(SOURCE, "tests", "fixtures", "png_probe.py"), path]
                          + ["%d,%d" % p for p in points], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    text = done.stdout.decode("utf-8", "replace")
    check(done.returncode == 0, "png_probe.py cannot read %s:\n%s" % (path, text))
    size, pixels = None, {}
    for line in text.splitlines():
        fields = line.split()
        if fields[:1] == ["size"]:
            size = (int(fields[1]), int(fields[2]))
        elif len(fields) == 6:
            pixels[(int(fields[0]), int(fields[1]))] = tuple(int(v) for v in fields[2:])
    return size, pixels


def popups(display):
    """The program's mapped override-redirect windows: its pop-up menus and lists, tool tips (not
    the sharing outline's windows)."""
    found = []
    for w in display.xdo("search", "--onlyvisible", "--classname", "telarix").split():
        info = display.run(["xwininfo", "-id", w])
        if "Override Redirect State: yes" in info and '"Sharing outline"' not in info:
            found.append(w)
    return found


def popup_menu(display):
    """A pop-up menu of the program is on the screen: a mapped override-redirect window taller
    than a tool tip (not one of the sharing outline's)."""
    for window in display.xdo("search", "--onlyvisible", "--classname", "telarix").split():
        info = display.run(["xwininfo", "-id", window])
        if '"Sharing outline"' in info:
            continue
        height = re.search(r"Height: (\d+)", info)
        if "Override Redirect State: yes" in info and height and int(height.group(1)) > 40:
            return window
    return None


def near(colour, wanted, tolerance=8):
    return colour is not None and all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


@journey(6, "annotation")
def annotation(j):
    """The annotate button of the main window lays the overlay over the screen with the tool window
    above it; two drags draw strokes; Save As in the Save button's menu asks for a file name, typed
    into the program's dialog; the PNG holds the strokes in the pen's colour and width on the
    screen as it was."""
    if not all(have(tool) for tool in ("xprop", "xwininfo", "xsetroot", "xwd")):
        raise Skip("xprop, xwininfo, xsetroot and xwd are needed (scripts/setup.sh)")
    service = Service(j.processes, j.folder)
    ada = User(j, "ada")
    d = ada.display
    # A plain screen of a known colour, so that what is not a stroke can be told apart.
    d.run(["xsetroot", "-solid", "#%02x%02x%02x" % ROOT_COLOUR])
    ada.guest_settings(service)
    ada.start()
    ada.wait_log(IDLE_BUTTONS)
    window = ada.main_window()

    # The annotate button (the painted monitor) is the second of the tool bar down the window's
    # left side, under the menu bar. The main window leaves the screen for the grab, then the
    # overlay covers the screen and the tool window shows above it.
    d.focus_for_keys(window)
    d.click(window, 18, 73)
    check(wait_until(lambda: any(annotation_windows(d)[:2]) or not d.windows("^KN "), LONG_WAIT, 0.3),
          "the annotate button did nothing:\n" + ada.tail(3000))
    tool = wait_until(lambda: tool_window_reachable(d), LONG_WAIT, 0.3)
    check(tool, "the tool window is not above the overlay:\n%s\n%s" % (describe_stack(d), ada.tail(3000)))
    overlay = annotation_windows(d)[0]
    check(overlay and wait_until(lambda: "IsViewable" in d.run(["xwininfo", "-id", str(overlay["id"])]), 60, 0.3),
          "the overlay is not on the screen:\n" + describe_stack(d))

    # Two straight drags (every point on one line, so the stroke is that line however many of
    # the moves the program sees), clear of where the main window, the tool window and the
    # file dialog lie.
    strokes = [[(300, 720), (500, 720), (700, 720), (900, 720), (1200, 720)],
               [(1100, 80), (1100, 250), (1100, 420), (1100, 650)]]
    for points in strokes:
        args = ["mousemove", str(points[0][0]), str(points[0][1]), "mousedown", "1"]
        for x, y in points[1:]:
            args += ["mousemove", str(x), str(y)]
        d.xdo(*(args + ["mouseup", "1"]))
    # The user sees both strokes on the overlay.
    for x, y in ((800, 720), (1100, 500)):
        check(wait_until(lambda: near(screen_pixel(d, j.folder, x, y), PEN_YELLOW), 60, 0.5),
              "the drag through %d,%d left no stroke on the screen (it shows %s)"
              % (x, y, screen_pixel(d, j.folder, x, y)))
    j.shot(ada, "root", "annotation-overlay")
    # The overlay took no focus and was not raised by the drags: the tool window is still on top.
    check(tool_window_reachable(d) == tool, "after drawing, the tool window is no longer above the overlay:\n"
          + describe_stack(d))

    # Save's drop-down corner (bottom right of the camera button, the left one of the second row)
    # opens a menu whose first entry is Save As; its dialog takes the typed path.
    pictures = os.path.join(j.folder, "pictures")
    os.makedirs(pictures)
    target = os.path.join(pictures, "strokes-over-the-screen.png")

    # The menu holds the keyboard while it is open.
    d.click(tool, 22, 43)
    check(wait_until(lambda: popup_menu(d), LONG_WAIT, 0.2),
          "the Save button's corner opened no menu:\n%s\n%s" % (describe_stack(d), ada.tail(3000)))
    d.keys("Down", "Return")
    dialog = d.window("^Save Annotation To File$", LONG_WAIT)
    check(dialog, "Save As gave no file dialog:\n%s\n%s" % (describe_stack(d), ada.tail(3000)))
    j.shot(ada, dialog, "annotation-save-as")
    d.focus_for_keys(dialog)
    # The file name field has the focus with a proposed name selected.
    d.keys("ctrl+a")
    d.type(target)
    d.keys("Return")
    check(wait_until(lambda: os.path.exists(target), LONG_WAIT, 0.3),
          "no picture at the typed path %s:\n%s" % (target, ada.tail(3000)))
    # The tool window comes back above the overlay after the grab.
    check(wait_until(lambda: tool_window_reachable(d) == tool, 60, 0.3),
          "after saving, the tool window is not above the overlay:\n" + describe_stack(d))

    # The picture: the pen's colour along both drags, as wide as the pen (7 pixels), and the
    # screen's own colour beside them and away from them.
    on = [(x, 720 + dy) for x in range(340, 1180, 40) for dy in (-2, 0, 2)]
    on += [(1100 + dx, y) for y in range(120, 630, 40) for dx in (-2, 0, 2)]
    beside = [(x, 720 + dy) for x in range(340, 1180, 120) for dy in (-9, 9)]
    beside += [(1100 + dx, y) for y in range(120, 630, 120) for dx in (-9, 9)]
    away = [(1250, 40), (1250, 780), (400, 780), (1000, 400)]
    size, pixels = png_pixels(target, on + beside + away)
    width, height = (int(v) for v in d.xdo("getdisplaygeometry").split())
    check(size == (width, height), "the picture is %s, the screen %dx%d" % (size, width, height))
    wrong = [(p, pixels.get(p)) for p in on if not near(pixels.get(p), PEN_YELLOW + (255,))]
    check(not wrong, "pixels along the strokes are not the pen's colour: %s" % wrong[:8])
    wrong = [(p, pixels.get(p)) for p in beside + away if not near(pixels.get(p), ROOT_COLOUR + (255,))]
    check(not wrong, "pixels off the strokes are not the screen's colour: %s" % wrong[:8])
    ada.quit()


RECORDINGS = ("<zorbeth><records>"
              "<record><h>rk-1</h><n>Quarterly review</n><d>Numbers</d><ac>111222333</ac>"
              "<cr>2026-11-02 10:00:00</cr><t>1800</t></record>"
              "<record><h>rk-2</h><n>Onboarding walk-through</n><d>For new staff</d><ac>444555666</ac>"
              "<cr>2026-12-01 09:30:00</cr><t>600</t></record>"
              "</records></zorbeth>")
# Newest first, as the dock sorts them.
RECORDING_NAMES = "Onboarding walk-through; Quarterly review"


def window_pixels(user, window, folder, name):
    """The window's pixels (RGB, rows top first) with its width and height; None when the picture
    could not be taken."""
    width, height = window_size(user, window)
    path = os.path.join(folder, "%s-%s.rgb" % (user.name, name))
    user.display.run(["import", "-window", window, "-depth", "8", "rgb:" + path])
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        data = b""
    return width, height, (data if len(data) == width * height * 3 else None)


def inked(pixel):
    """Text, icons and check marks: dark or coloured, not the greys of frames and faces."""
    return max(pixel) - min(pixel) > 40 or sum(pixel) < 3 * 150


def ink_bands(data, width, box, gap=3):
    """The rows of box (x0, y0, x1, y1) that hold ink, as [top, bottom) bands; bands closer than
    gap rows are one."""
    x0, y0, x1, y1 = box
    found = []
    for y in range(y0, y1):
        line = data[(y * width + x0) * 3:(y * width + x1) * 3]
        if sum(1 for i in range(0, len(line), 3) if inked(line[i:i + 3])) < 2:
            continue
        if found and y - found[-1][1] <= gap:
            found[-1][1] = y + 1
        else:
            found.append([y, y + 1])
    return found


def dark_runs(data, width, y, limit=215):
    """The runs [start, end) of the line y whose pixels are darker than a button's face: the
    frames of push buttons and check boxes."""
    runs = []
    start = None
    for x in range(width + 1):
        dark = x < width and sum(data[(y * width + x) * 3:(y * width + x) * 3 + 3]) < 3 * limit
        if dark and start is None:
            start = x
        elif not dark and start is not None:
            runs.append((start, x))
            start = None
    return runs


def file_manager_layout(data, width, height):
    """The File Manager's bottom row of push buttons (Download, Archive, Delete, Upload...,
    Refresh, Close: their frames, disabled ones too) and its two check boxes above them (Auto
    Archive on Download, Disable Delete), found from the frames in the picture. Buttons as
    (x0, x1, middle y), check boxes as (x0, x1, top y)."""
    def frame_line(y):
        return [r for r in dark_runs(data, width, y) if r[1] - r[0] >= 40]
    bottom = next((y for y in range(height - 2, height // 2, -1) if len(frame_line(y)) == 6), None)
    if bottom is None:
        return None
    top = next((y for y in range(bottom - 3, bottom - 80, -1) if len(frame_line(y)) == 6), None)
    if top is None:
        return None
    buttons = [(x0, x1, (top + bottom) // 2) for x0, x1 in frame_line(top)]
    boxes = None
    for y in range(top - 2, top - 60, -1):
        runs = dark_runs(data, width, y)
        squares = [r for r in runs if 11 <= r[1] - r[0] <= 20]
        if len(squares) == 2 and len(runs) == 2:
            # y is the frames' bottom line; they are square.
            boxes = [(x0, x1, y - (x1 - x0) + 1) for x0, x1 in squares]
            break
    if boxes is None:
        return None
    return {"buttons": buttons, "boxes": boxes}


def box_checked(data, width, box):
    """A check box holds its mark: ink inside the frame."""
    x0, x1, y = box
    side = x1 - x0
    return sum(1 for yy in range(y + 3, y + side - 3) for xx in range(x0 + 3, x1 - 3)
               if inked(data[(yy * width + xx) * 3:(yy * width + xx) * 3 + 3])) >= 4


def listed_rows(data, width, height):
    """The rows of a side dock's list in the main window's picture: the bands of text right
    under the dock's title, one row high each (not the centred lines of an empty list's hint)."""
    bands = ink_bands(data, width, (50, 120, width - 30, height - 60), gap=1)
    if len(bands) < 2:
        return 0
    rows = 0
    end = bands[0][1]
    for top, bottom in bands[1:]:
        if top - end > 8 or bottom - top > 18:
            break
        rows += 1
        end = bottom
    return rows if rows + 1 == len(bands) else 0


def click(user, window, x, y):
    user.display.click(window, x, y)
    # Away again, so no hover frame changes the next picture.
    user.display.xdo("mousemove", "0", "0")


def settled_picture(user, window, folder, name, before):
    """The window's picture once it differs from before and two looks in a row agree: what a
    click led to, not a button's pressed look on the way (width, height, data)."""
    last = [None]

    def settled():
        now = window_pixels(user, window, folder, name)
        done = now[2] is not None and now[2] != before and now == last[0]
        last[0] = now
        return done
    check(wait_until(settled, LONG_WAIT, 0.5), "%s: the window did not change (%s)" % (user.name, name))
    return last[0]


def toolbar_buttons(user, window, folder):
    """The middles (y) of the main window's toolbar buttons, top to bottom, from their icons."""
    width, height, data = window_pixels(user, window, folder, "toolbar")
    if data is None:
        return []
    return [(top + bottom) // 2 for top, bottom in ink_bands(data, width, (4, 24, 34, height - 30))]


def turn_side_docks(user, window, folder, buttons, turns):
    """The side docks share one place: the toolbar's cycle button, the one after Preferences
    (buttons: the toolbar's, top to bottom), turns from My Sessions to How-to Videos to My
    Recordings and round. Each click is followed to the dock it shows; the last picture."""
    cycle_y = buttons[4] + (buttons[4] - buttons[0]) / 4.0
    shown = window_pixels(user, window, folder, "docks")
    for _ in range(turns):
        click(user, window, 18, cycle_y)
        shown = settled_picture(user, window, folder, "docks", shown[2])
    return shown


def file_manager_controls(user, dialog, folder):
    def found():
        user.display.xdo("mousemove", "0", "0")
        width, height, data = window_pixels(user, dialog, folder, "file-manager")
        return data and file_manager_layout(data, width, height)
    layout = wait_until(found, 60, 1.0)
    check(layout, "%s: the File Manager's buttons were not found in its picture" % user.name)
    return layout


def set_box(user, dialog, folder, which, checked):
    """One click on a check box of the File Manager that does not show the state wanted yet,
    then its picture shows that state."""
    box = file_manager_controls(user, dialog, folder)["boxes"][which]

    def state():
        width, _, data = window_pixels(user, dialog, folder, "file-manager-box")
        return None if data is None else box_checked(data, width, box)
    now = wait_until(lambda: state() is not None, 60, 0.5) and state()
    if now == checked:
        return
    user.display.focus_for_keys(dialog)
    click(user, dialog, (box[0] + box[1]) / 2, box[2] + (box[1] - box[0]) / 2)
    check(wait_until(lambda: state() == checked, LONG_WAIT, 0.5),
          "%s: a click left the File Manager's check box %d as it was" % (user.name, which))


def press_button(user, dialog, button, done, what):
    """One click on a push button (x0, x1, middle y) of dialog; then done() holds."""
    user.display.focus_for_keys(dialog)
    click(user, dialog, (button[0] + button[1]) / 2, button[2])
    check(wait_until(done, LONG_WAIT, 0.3), "%s: %s:\n%s" % (user.name, what, user.tail(3000)))


def choose_in_file_dialog(user, title, path):
    """The program's file chooser (Qt's own): the full path typed into its name field, Enter.
    The field completes names from the folder, which the chooser reads in the background: for a
    file that is there, the completion list comes up, now or once the folder is read, and
    takes an Enter of its own (which picks the file). For a new name nothing matches, and no
    list stays up."""
    d = user.display
    chooser = d.window(title, 60)
    check(chooser, "%s: no %r window:\n%s" % (user.name, title, user.tail(3000)))
    d.focus_for_keys(chooser)
    d.keys("ctrl+a")
    d.type(path)
    if os.path.exists(path):
        check(wait_until(lambda: popups(d), LONG_WAIT, 0.2),
              "%s: the %r window did not offer %s in its completion list" % (user.name, title, path))
        d.keys("Return")
        check(wait_until(lambda: not popups(d), LONG_WAIT, 0.2),
              "%s: Enter left the %r window's completion list open" % (user.name, title))
    d.keys("Return")
    check(wait_until(lambda: not d.windows(title), LONG_WAIT, 0.3),
          "%s: the %r window did not take the path %s:\n%s" % (user.name, title, path, user.tail(3000)))


def row_highlighted(width, height, data):
    """The file table shows a selected row: a band of the selection's blue across the table."""
    if data is None:
        return False
    count = 0
    for y in range(height // 4, height * 3 // 4):
        for x in range(width // 4, width * 3 // 4, 4):
            r, g, b = data[(y * width + x) * 3:(y * width + x) * 3 + 3]
            if b > 150 and b - r > 60:
                count += 1
    return count >= 200


def select_file_row(user, dialog, folder):
    """A click in the empty part of the file table (below the one row) gives it the keyboard;
    End and Home select the row, which then shows highlighted, with its first cell current. (A
    key that would not move the current cell selects nothing: the table may have made the
    first cell current when it got the focus back.) The caller has seen the row listed."""
    width, height = window_size(user, dialog)
    user.display.focus_for_keys(dialog)
    click(user, dialog, width // 2, height // 2)
    user.display.keys("End", "Home")
    check(wait_until(lambda: row_highlighted(*window_pixels(user, dialog, folder, "file-table")), LONG_WAIT, 0.5),
          "%s: End and Home in the file table selected no row" % user.name)


def file_table(service):
    """The files the fake service keeps (its files.json), None before the first file command."""
    import json
    try:
        with open(os.path.join(service.log, "files.json"), encoding="utf-8") as f:
            return json.load(f)
    except (FileNotFoundError, ValueError):
        return None


@journey(7, "recordings_and_files")
def recordings_and_files(j):
    """A signed-in user finds the service's recordings in the My Recordings dock; in the File
    Manager she uploads a file, downloads it again, renames it in the table and deletes it."""
    if not have("import"):
        raise Skip("ImageMagick's import is needed to find the File Manager's buttons")
    import hashlib
    reply = account_reply(USER_NAME, PASSWORD)
    service = Service(j.processes, j.folder, commands={"validateLogin": [{"status": 200, "body": reply}] * 6},
                      replies={"validateLogin": reply, "recorder.myRecordings": RECORDINGS})
    ada = User(j, "ada")
    ada.dialog_answers = ["DELETE 1 Selected File(s)? -> held"]
    ada.start(keyring=True)
    ada.wait_log("App: running")
    window = ada.main_window()
    sign_in(ada, service)

    # The recordings: asked for the signed-in account, listed in the dock in its order.
    check(wait_until(lambda: any("eMail=ada%40example.org" in q for q in service.queries("recorder.myRecordings")),
                     LONG_WAIT), "the service was not asked for the account's recordings")
    ada.wait_log("Gui: My Recordings: 2 listed: " + RECORDING_NAMES, 60)
    # Nothing planned: the program shows How-to Videos in the side docks' place, and My
    # Recordings comes next, the one dock here with rows: its title and two rows of text show.
    ada.wait_log("Gui: My Sessions: 0 listed", 60)
    ada.display.focus_for_keys(window)
    ada.display.keys("Escape")  # a first-run help bubble over the toolbar
    buttons = toolbar_buttons(ada, window, j.folder)
    check(len(buttons) >= 5, "the toolbar's buttons were not found: %s" % buttons)
    width, height, docks = turn_side_docks(ada, window, j.folder, buttons, 1)
    check(listed_rows(docks, width, height) == 2, "the cycle button did not turn to My Recordings with its two rows")
    j.shot(ada, window, "main-window-recordings")

    # The File Manager, from the toolbar's Files button (the fourth for a signed-in account).
    # From here on no error message is expected.
    quiet = len(ada.log())

    click(ada, window, 18, buttons[3])
    files = ada.display.window("^File Manager$", LONG_WAIT)
    check(files, "the toolbar's Files button did not open the File Manager:\n" + ada.tail(3000))
    # Search Now, the dialog's default button, lists the current files (none yet).
    mark = len(service.queries("file.list"))
    ada.display.focus_for_keys(files)
    ada.display.keys("Return")
    check(wait_until(lambda: len(service.queries("file.list")) > mark, LONG_WAIT, 0.2),
          "Search Now did not ask the service for the files")
    layout = file_manager_controls(ada, files, j.folder)

    # Upload...: the file chooser, the service stores the bytes.
    content = os.urandom(150000) + "Grüße aus dem Dateimanager\n".encode("utf-8")
    original = os.path.join(ada.home, "quarterly figures.bin")
    with open(original, "wb") as f:
        f.write(content)
    digest = hashlib.sha256(content).hexdigest()
    listing = len(ada.log())
    press_button(ada, files, layout["buttons"][3], lambda: ada.display.windows("^Open File$"),
                 "Upload... did not open the file chooser")
    choose_in_file_dialog(ada, "^Open File$", original)

    def stored():
        table = file_table(service) or []
        return [f for f in table if f["stored_sha256"] == digest and f["done"]]
    check(wait_until(stored, LONG_WAIT, 0.5), "the service did not receive the file whole: %s\n%s"
          % (file_table(service), ada.tail(3000)))
    entry = stored()[0]
    check(entry["name"] == "quarterly figures.bin" and int(entry["size"]) == len(content),
          "the service holds the file as %s" % entry)
    # The list is asked again after the upload.
    check(wait_until(lambda: len(service.queries("file.list")) > mark + 1, 60, 0.3),
          "the File Manager did not list the files again after the upload")
    ada.wait_log("Gui: File Manager: 1 listed", 60, after=listing)
    j.shot(ada, files, "file-manager")

    # Download: first "Auto Archive on Download" cleared, so the file stays among the current
    # files; the row selected, Download, the save chooser.
    set_box(ada, files, j.folder, 0, False)
    copy = os.path.join(ada.home, "downloaded copy.bin")
    select_file_row(ada, files, j.folder)
    press_button(ada, files, layout["buttons"][0], lambda: ada.display.windows("^Save File$"),
                 "Download did not open the file chooser")
    choose_in_file_dialog(ada, "^Save File$", copy)

    def downloaded():
        try:
            with open(copy, "rb") as f:
                return f.read() == content
        except FileNotFoundError:
            return False
    check(wait_until(downloaded, LONG_WAIT, 0.5), "the downloaded file is not the uploaded one:\n" + ada.tail(3000))
    check(not service.queries("file.archive"), "the download archived the file although that was cleared")

    # Rename: the Name cell edited in place (F2), Enter.
    new_name = "Q4 figures (final)"

    def renamed():
        table = file_table(service) or []
        return any(f["name"] == new_name for f in table)

    select_file_row(ada, files, j.folder)
    ada.display.keys("Right", "F2", "ctrl+a")
    ada.display.type(new_name)
    ada.display.keys("Return")
    check(wait_until(renamed, LONG_WAIT, 0.3), "the service does not show the new name: %s\n%s"
          % (file_table(service), ada.tail(3000)))

    # Delete: "Disable Delete" cleared, the row selected, Delete. The question is shown and its
    # Yes deletes: Enter, then Escape, each pressed once on it, answer No and keep the file;
    # Alt+Y answers Yes.
    set_box(ada, files, j.folder, 1, False)
    select_file_row(ada, files, j.folder)
    question = "DELETE 1 Selected File(s)?"
    for key, answer in (("Return", "No"), ("Escape", "No"), ("alt+y", "Yes")):
        mark = len(ada.log())
        press_button(ada, files, layout["buttons"][2],
                     lambda: "Gui: Test Dialog: %s -> held" % question in ada.log()[mark:],
                     "Delete did not ask whether to delete the selected file")
        box = ada.display.window("^KN4$", LONG_WAIT)
        check(box, "the question %r did not show:\n%s" % (question, ada.log()[mark:][-3000:]))
        ada.display.focus_for_keys(box)
        ada.display.keys(key)
        ada.wait_log("Gui: Test Dialog Answered: %s -> %s" % (question, answer), after=mark)
        check(wait_until(lambda: not ada.display.windows("^KN4$"), LONG_WAIT, 0.3), "%s left the question open" % key)
        if answer == "No":
            check(len(file_table(service) or []) == 1 and not service.queries("file.delete"),
                  "%s on the question deleted the file: %s" % (key, file_table(service)))
    check(wait_until(lambda: file_table(service) == [], LONG_WAIT, 0.3),
          "the file is still at the service: %s" % file_table(service))
    check(not os.listdir(service.store), "the service still stores %s" % os.listdir(service.store))
    check("Gui: Error Dialog" not in ada.log()[quiet:],
          "the File Manager showed an error:\n" + ada.tail(3000, after=quiet))
    check(ada.program.poll() is None, "the program ended")
    ada.quit()


def invite_by_instant_message(user, j):
    """Alt+I (Invite Others) opens the invitation wizard; there Alt+I picks the instant-message
    way, Shift+Tab goes back to the list of sessions above it, Down picks the first and Alt+N
    opens the next page, which puts the invitation on the clipboard. Returns the wizard and the
    clipboard's text."""
    d = user.display

    found = open_by_keys(user, user.main_window(10), ("alt+i",), "^Invite Wizard$",
                         "Alt+I did not open the invitation wizard")
    j.shot(user, found, "invite-wizard")
    d.focus_for_keys(found)
    d.keys("alt+i")
    d.keys("shift+Tab")
    d.keys("Down")
    d.keys("alt+n")
    # The wizard writes an address-less text at once; the invitation follows the choices.
    text = wait_until(lambda: "p=" in clipboard(user) and clipboard(user), 60, 0.5)
    check(text, "the invitation did not reach the clipboard (it holds %r)" % clipboard(user))
    j.shot(user, found, "invite-wizard-message")
    return found, text


@journey(8, "support_and_invitations")
def support_and_invitations(j):
    """A signed-in user opens Tools, Show Logs and presses the log window's upload button: the
    service stores the log, and the account's password is not inside. Then the invitation wizard
    puts an invitation to one of the account's planned sessions on the clipboard."""
    if not have("xclip"):
        raise Skip("xclip is needed (scripts/setup.sh)")
    service = account_service(j)
    ada = User(j, "ada")
    ada.start(keyring=True)
    ada.wait_log("App: running")
    sign_in(ada, service)

    logs = open_by_keys(ada, ada.main_window(10), ("alt+t", "l"), "^Log Window$",
                        "Tools, Show Logs did not open the log window")
    j.shot(ada, logs, "log-window")
    # The upload button is the left one of the two at the foot of the window.
    before = set(service.stored())

    def uploaded():
        return [name for name in service.stored() if name not in before]

    width, height = window_size(ada, logs)
    ada.display.click(logs, width // 4, height - 24)
    check(wait_until(uploaded, LONG_WAIT, 0.3), "the service received no log:\n" + ada.tail(3000))
    name = uploaded()[0]
    text = service.stored()[name].decode("utf-8", "replace")
    check("App: running" in text, "the uploaded file is not the program's log:\n" + text[:2000])
    check(PASSWORD not in text, "the uploaded log holds the account's password")
    ada.display.focus_for_keys(logs)
    ada.display.keys("Escape")

    # The invitation names the service's join address with the chosen session's access code.
    wizard, invitation = invite_by_instant_message(ada, j)
    codes = [code for _, code in PLANNED]
    check(re.match(r"^Please join me at %s/\S*p=(%s)\b" % (re.escape(service.url), "|".join(codes)), invitation),
          "the invitation on the clipboard: %r" % invitation)
    # The wizard stays on the screen, its buttons within reach.
    width, height = window_size(ada, wizard)
    screen_height = int(ada.display.xdo("getdisplaygeometry").split()[1])
    check(height <= screen_height,
          "the invitation wizard is %d pixels high on a %d-pixel screen" % (height, screen_height))
    ada.display.focus_for_keys(wizard)
    ada.display.keys("Escape")
    check(wait_until(lambda: not ada.display.windows("^Invite Wizard$"), 30, 0.3), "Escape did not close the wizard")
    ada.quit()


@journey(9, "bad_input")
def bad_input(j):
    """A wrong password, an unknown access code, the data server gone mid-session and the service
    answering 500: each gives its message, the window stays usable, no crash."""
    data = DataServer(j.processes, j.folder)
    wrong = "<zorbeth><error>403 Invalid login</error></zorbeth>"
    commands = {
        "validateLogin": [{"status": 200, "body": wrong}] * 4,
        "getSessionGuidFromPin": [
            {"status": 200, "body": session_reply(data.port, "Ada", A_GUID)},
            {"status": 500, "body": "<html>Internal Server Error</html>"},
            {"status": 200, "body": "<zorbeth><error>100 Invalid Access Code</error></zorbeth>"},
        ]}
    service = Service(j.processes, j.folder, commands=commands)
    # The voice server, which refuses every call.
    voice = Phone(j.processes, j.folder, "voice-server", ("--mode", "reject"), script="iax2_peer.py")
    ada = User(j, "ada")
    ada.guest_settings(service, {"pref_voipServerAddress": "127.0.0.1:%d" % voice.port})
    ada.start()
    ada.wait_log(IDLE_BUTTONS)
    window = ada.main_window()

    # A wrong password typed into Preferences: the service refuses, a message says so.
    mark = len(ada.log())
    dialog = open_preferences(ada, window)
    type_account(ada, dialog, service, "ada@example.org", "not-the-password")
    check(wait_until(lambda: service.queries("validateLogin"), LONG_WAIT), "the wrong password was not tried")
    ada.wait_log("Invalid User Name or Password", 60, after=mark)
    check(not SIGNED_IN.search(ada.log()), "a refused sign-in shows the account")
    # The dialog may stay open for another try; Escape closes it.
    if ada.display.windows("^Preferences$"):
        ada.display.focus_for_keys(ada.display.windows("^Preferences$")[0])
        ada.display.keys("Escape")
        check(wait_until(lambda: not ada.display.windows("^Preferences$"), LONG_WAIT, 0.3),
              "Escape did not close Preferences")

    # The data server goes away mid-session: a message, back to idle.
    mark = len(ada.log())
    pressed = dial_by_keyboard(ada, window, ACCESS_CODE)
    ada.wait_log(JOINED, after=mark)
    j.figure("Enter on an access code to joined (s)", time.monotonic() - pressed)
    mark = len(ada.log())
    data.command("CLOSE all")
    data.command("QUIT")
    ada.wait_log(IDLE_BUTTONS, 60, after=mark)
    check("Gui: Error Dialog" in ada.log()[mark:] or "Disconnected" in ada.log()[mark:],
          "the lost data server gave no message:\n" + ada.tail(3000, after=mark))

    # The service answers 500: a message, back to idle.
    mark = len(ada.log())
    dial_by_keyboard(ada, window, ACCESS_CODE)
    ada.wait_log("Gui: Error Dialog: HTTP status 500", 60, after=mark)

    # An unknown access code: the service calls it no session (100), so the number is dialled as
    # a voice-only call (the phone runs without a sound device, as on this desktop); the voice
    # server refuses it, the call ends as failed and the window stays ready to dial.
    mark = len(ada.log())
    dial_by_keyboard(ada, window, "987654321")
    voice.wait_line("RX NEW")
    ada.wait_log("VoIP: Call Out Failed", 60, after=mark)
    buttons = re.findall(r"Gui: Action Buttons: [^\n]*", ada.log())
    check(buttons and buttons[-1].startswith(IDLE_BUTTONS),
          "after the unknown access code the window is not ready to dial: %s" % (buttons[-1:] or "no buttons"))

    # Still usable: the menus answer.
    open_preferences(ada, ada.main_window(10))
    check(ada.program.poll() is None, "the program ended")
    ada.quit()


class TrayUser(User):
    """A user whose temporary files go to a folder of their own, so that what the program
    leaves behind can be seen."""

    def __init__(self, journey, name):
        super().__init__(journey, name)
        self.tmp = os.path.join(self.home, "tmp")
        os.makedirs(self.tmp, exist_ok=True)

    def env(self):
        env = super().env()
        env["TMPDIR"] = self.tmp
        return env


@journey(10, "tray_exit")
def tray_exit(j):
    """A signed-in user quits from the tray icon's menu (trayer is the desktop's tray): the
    program tells the presence service it stops and polls no more, ends cleanly, and leaves no
    process and no temporary or runtime file behind."""
    if not have("trayer"):
        raise Skip("trayer (a system tray for the window manager) is needed")
    import subprocess
    # The service asks for a presence poll every second.
    reply = account_reply(USER_NAME, PASSWORD)
    every_second = "<rs><r><seq>1</seq><setGetEventsInterval><secs>1</secs></setGetEventsInterval></r></rs>"
    service = PresenceService(j.processes, j.folder, [every_second],
                              commands={"validateLogin": [{"status": 200, "body": reply}] * 6},
                              replies={"validateLogin": reply, "getMeetings": meetings_reply()})
    ada = TrayUser(j, "ada")
    log = open(os.path.join(ada.home, "trayer.log"), "wb")
    j.processes.add(subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                                      "--height", "32", "--SetDockType", "true"], env=ada.display.env(),
                                     stdout=log, stderr=log, stdin=subprocess.DEVNULL))
    check(wait_until(lambda: ada.display.xdo("search", "--classname", "trayer").split(), 30, 0.3),
          "the tray did not start")
    ada.start(keyring=True)
    ada.wait_log("App: running")
    sign_in(ada, service)
    # The signed-in account's presence is polled.
    account = "eMail=" + USER_NAME

    def polled_as_account():
        return [r for r in service.presence_requests() if r[1] == "presence.getEvents" and account in r[2]]
    check(wait_until(lambda: len(polled_as_account()) >= 2, LONG_WAIT, 0.3),
          "the service saw no presence polls of the signed-in account: %r"
          % [r[:2] for r in service.presence_requests()])
    def own_process():
        found = []
        for pid in children_of(ada.program.pid):
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    if f.read().split(b"\0")[0].decode("utf-8", "replace") == j.program:
                        found.append(pid)
            except OSError:
                pass
        return found
    program = wait_until(own_process, 30, 0.2)
    check(program, "the program's process was not found")
    before = {folder: set(os.listdir(folder)) for folder in (ada.env()["XDG_RUNTIME_DIR"], ada.tmp)}
    # The tray sits at the bottom right of the screen and the program's icon is its only one; the
    # icon's menu takes "q" for Quit.
    width, height = (int(v) for v in ada.display.xdo("getdisplaygeometry").split())

    d = ada.display
    d.xdo("mousemove", str(width - 14), str(height - 14), "click", "3")
    check(wait_until(lambda: popup_menu(d), LONG_WAIT, 0.2), "the tray icon's menu did not open:\n" + ada.tail(3000))
    pressed = time.monotonic()
    d.keys("q")
    check(wait_until(lambda: ada.program.poll() is not None, LONG_WAIT, 0.1),
          "Quit in the tray menu did not end the program:\n" + ada.tail(3000))
    j.figure("Quit in the tray menu to the end of the process (s)", time.monotonic() - pressed)
    check(ada.program.returncode == 0, "the program ended with %s" % ada.program.returncode)
    j.collect_stalls(ada)
    ada.expect_clean()
    # Presence stops: "presence.stop" for the account is the last presence request.
    requests = service.presence_requests()
    stops = [n for n, command, head in requests if command == "presence.stop" and account in head]
    check(stops, "the service was not told that presence stops: %r" % [r[:2] for r in requests])
    later = [r[:2] for r in requests if r[0] > stops[0]]
    check(not later, "presence requests after the stop: %r" % later)
    # Nothing of the program is left running or lying around.
    check(wait_until(lambda: not [pid for pid in program if os.path.exists("/proc/%d" % pid)], 30, 0.2),
          "the program's process is still there")
    for folder, names in before.items():
        left = set(os.listdir(folder)) - names
        check(not left, "files left in %s: %s" % (folder, sorted(left)))
    check(not os.listdir(ada.tmp), "temporary files left: %s" % sorted(os.listdir(ada.tmp)))


def meeting_queries(service, word, name):
    """The service's queries of one meeting command that carry the session name n=name."""
    import urllib.parse
    out = []
    for line in service.queries(word):
        values = urllib.parse.parse_qs(line.split(" ", 1)[-1])
        if name in values.get("n", []):
            out.append(line)
    return out


def session_row_menu(user, window, name, ups):
    """The menu of the My Sessions dock's only row (the session name), by keyboard: a click into
    the foot of the dock's list, Ctrl+Home, and Ctrl+C copies the row's name; Alt+Enter on the
    selected row, then Up `ups` times from the menu's end and Enter. The list was last clicked
    in its Name column, so from the end the entries read Sort by Name, Delete Session, Invite
    Others, Edit Details."""
    d = user.display
    user.wait_log("Gui: My Sessions: 1 listed: " + name, 60)
    width, height = window_size(user, window)
    d.focus_for_keys(window)
    d.click(window, width // 2, height - 90)
    d.keys("ctrl+Home", "ctrl+c")
    check(wait_until(lambda: clipboard(user) == name, LONG_WAIT, 0.3),
          "%s: the first row of My Sessions copied as %r, not %r" % (user.name, clipboard(user), name))
    d.keys("alt+Return")
    check(wait_until(lambda: popup_menu(d), LONG_WAIT, 0.2), "%s: Alt+Enter opened no menu on the row" % user.name)
    # Away from the menu, so that no entry is under the pointer: Up then starts from the end.
    d.xdo("mousemove", "0", "0")
    d.keys("Up", times=ups)
    d.keys("Return")


@journey(11, "planned_sessions")
def planned_sessions(j):
    """A signed-in user adds a planned session in the Session Information window (Alt+N), renames
    it there through the My Sessions dock's Edit Details, and deletes it: the service keeps,
    changes and forgets it. Alt+J's Join a Session prompt is answered by the test mode."""
    if not (have("xwininfo") and have("xclip") and have("import")):
        raise Skip("xwininfo, xclip and ImageMagick's import are needed (scripts/setup.sh)")
    reply = account_reply(USER_NAME, PASSWORD)
    # No reply files for the meeting commands: the fake service keeps the sessions itself.
    service = Service(j.processes, j.folder, commands={"validateLogin": [{"status": 200, "body": reply}] * 6},
                      replies={"validateLogin": reply})
    ada = User(j, "ada")
    ada.dialog_answers = ["Are you sure you want to delete -> Yes"]
    ada.start(keyring=True)
    ada.wait_log("App: running")
    window = ada.main_window()
    sign_in(ada, service)
    d = ada.display
    # Nothing planned yet: the program shows How-to Videos in the side docks' place; two turns
    # (My Recordings, then My Sessions) bring the sessions' list.
    ada.wait_log("Gui: My Sessions: 0 listed", 60)
    d.focus_for_keys(window)
    d.keys("Escape")  # a first-run help bubble over the toolbar
    buttons = toolbar_buttons(ada, window, j.folder)
    check(len(buttons) >= 5, "the toolbar's buttons were not found: %s" % buttons)
    turn_side_docks(ada, window, j.folder, buttons, 2)

    # Join a Session (Alt+J) asks for the access code; the test mode answers the prompt as it
    # answers a box, and says so: no code is known yet, so OK is off and Cancel answers.
    mark = len(ada.log())
    d.focus_for_keys(ada.main_window(10))
    d.keys("alt+j")
    ada.wait_log("Gui: Test Prompt: Join a Session -> Cancel", 60, after=mark)

    # Add New Session: the editor opens with its name selected; the name typed, then VoIP access
    # ticked (the session needs a way to talk), Enter presses Add.
    first = "Quarterly-sync"

    found = open_by_keys(ada, ada.main_window(10), ("alt+n",), "^Session Information$",
                         "Alt+N showed no Session Information window")
    j.shot(ada, found, "session-editor")
    d.focus_for_keys(found)
    d.keys("ctrl+a")
    d.type(first)
    # From the name: three guest options, the voice choices, the telephone box, then VoIP. The
    # editor says what is missing when Enter comes too early: the telephone box ticked instead
    # asks for its phone types (untick it, on to the next box), no access at all asks for one
    # (on to the next box).
    mark = len(ada.log())
    d.keys("Tab", times=6)
    d.keys("space", "Return")
    phone_types = re.compile(r"Gui: Error Dialog: Please select \"Standard\"")
    no_access = re.compile(r"Gui: Error Dialog: Please select phone or VoIP")
    for _ in range(3):
        answer = wait_until(lambda: meeting_queries(service, "addMeeting", first) or phone_types.search(ada.log()[mark:])
                            or no_access.search(ada.log()[mark:]), 30, 0.3)
        if not answer or meeting_queries(service, "addMeeting", first):
            break
        refusal = ada.log()[mark:]
        mark = len(ada.log())
        if phone_types.search(refusal):
            d.keys("space")
        d.keys("Tab", "space", "Return")
    check(wait_until(lambda: meeting_queries(service, "addMeeting", first), 60, 0.3),
          "the service was asked to add no session %r:\n%s" % (first, ada.tail(3000, after=mark)))
    check(wait_until(lambda: not d.windows("^Session Information$"), 30, 0.3), "the editor stayed open")

    # Edit Details: the editor again, the name changed, Enter presses OK.
    second = "Quarterly-review"

    session_row_menu(ada, ada.main_window(10), first, 4)
    found = d.window("^Session Information$", LONG_WAIT)
    check(found, "Edit Details did not open the Session Information window:\n" + ada.tail(3000))
    d.focus_for_keys(found)
    d.keys("ctrl+a")
    d.type(second)
    d.keys("Return")
    check(wait_until(lambda: meeting_queries(service, "updateMeeting", second), 60, 0.3),
          "the service was asked to rename no session to %r:\n%s" % (second, ada.tail(3000)))

    # Delete Session: the question (answered Yes, as told at the start), the service forgets it.
    question = "Gui: Test Dialog: Are you sure you want to delete %s? -> Yes" % second

    mark = len(ada.log())
    session_row_menu(ada, ada.main_window(10), second, 2)
    check(wait_until(lambda: question in ada.log()[mark:], LONG_WAIT, 0.3), "Delete Session did not ask about %r:\n%s" % (second, ada.tail(3000)))
    check(wait_until(lambda: service.queries("removeMeeting"), 60, 0.3), "the service was asked to remove nothing")
    check(ada.program.poll() is None, "the program ended")
    ada.quit()


# Journeys kept in modules of their own import the steps above from this module and register
# themselves; run as a script, this module must be the one they import.
sys.modules.setdefault("journeys", sys.modules[__name__])
import journeys_keyring  # noqa: E402,F401
import journeys_moderation  # noqa: E402,F401
import journeys_privacy  # noqa: E402,F401
import journeys_tryout  # noqa: E402,F401
import journeys_desktop  # noqa: E402,F401
import journeys_wayland  # noqa: E402,F401
import journeys_clock  # noqa: E402,F401
import journeys_language  # noqa: E402,F401


# --- the runner -------------------------------------------------------------------------------

def run_one(name, program, keep, shots):
    number, function = JOURNEYS[name]
    j = Journey(name, program, keep, shots)
    started = time.monotonic()
    try:
        function(j)
        j.check_lookups()
        outcome, detail = "PASS", ""
    except Skip as skip:
        outcome, detail = "SKIP", str(skip)
    except Failure as failure:
        outcome, detail = "FAIL", str(failure)
    except Exception:  # a fault of the runner or a fixture is a failure too
        outcome, detail = "FAIL", traceback.format_exc()
    finally:
        j.close()
    if keep:
        detail += "\n(files kept in %s)" % j.folder
    return dict(number=number, name=name, outcome=outcome, detail=detail, seconds=time.monotonic() - started,
                figures=j.figures, stalls=j.stalls, notes=j.notes)


def report(results):
    for r in sorted(results, key=lambda r: r["number"]):
        print("journey %d %s: %s (%.1f s)" % (r["number"], r["name"], r["outcome"], r["seconds"]))
        if r["detail"] and r["outcome"] != "PASS":
            print("    " + r["detail"].strip().replace("\n", "\n    "))
        for note in r["notes"]:
            print("    note: " + note)
        for figure, value in r["figures"].items():
            print("    performance: %s: %.2f" % (figure, value))
        if r["outcome"] != "SKIP":
            stalls = r["stalls"]
            if stalls:
                print("    performance: GUI-thread stalls >= 50 ms: %d, longest %d ms" % (len(stalls), max(stalls)))
            else:
                print("    performance: GUI-thread stalls >= 50 ms: none")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(SOURCE, "build-asan", "src", "app", "telarix"))
    parser.add_argument("--journey", action="append", default=[])
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--keep", action="store_true", help="keep each journey's folder (logs, settings)")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--screenshots", metavar="DIR", help="save pictures of the windows met on the way into DIR")
    args = parser.parse_args()
    if args.list:
        for name, (number, _) in sorted(JOURNEYS.items(), key=lambda kv: kv[1][0]):
            print(number, name)
        return 0
    names = args.journey or sorted(JOURNEYS, key=lambda n: JOURNEYS[n][0])
    for name in names:
        if name not in JOURNEYS:
            print("unknown journey %s" % name, file=sys.stderr)
            return 2
    if not os.access(args.program, os.X_OK):
        print("no program at %s" % args.program, file=sys.stderr)
        return 2
    program = os.path.abspath(args.program)
    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        results = list(pool.map(lambda n: run_one(n, program, args.keep, args.screenshots and os.path.abspath(args.screenshots)), names))
    report(results)
    if any(r["outcome"] == "FAIL" for r in results):
        return 1
    if all(r["outcome"] == "SKIP" for r in results):
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
