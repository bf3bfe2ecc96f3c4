"""The keyring's own prompts answered with Escape, and a keyring that never answers (registered
with the runner in journeys.py): a real gnome-keyring on a private session bus, its prompts
windows on the user's own X server."""

import json
import os
import re
import subprocess

from e2elib import (FIXTURES, LONG_WAIT, DataServer, Skip, User, check, program_pids, scramble, session_reply,
                    wait_until)
from journeys import (A_GUID, ACCESS_CODE, JOINED, NO_KEYRING, PASSWORD, SIGNED_IN, USER_NAME, account_service,
                      enter_access_code, journey, open_preferences, sign_in, type_account)

SYSTEM_PYTHON = "/usr/bin/python3"
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

REFUSED = "Gui: Keyring: access refused"
WITHHELD = "Setup: The keyring withheld the account's password"
WAITING = "Gui: Call Info: Waiting for the keyring"
TOLD_WAITING = "Gui: Settings: the keyring does not answer; a password waits for it"
NO_PASSWORD = "Setup: The account has no password; it waits to be typed"
LOCKED = "Gui: Call Info: The keyring is locked: type your password in Preferences"
UNLOCKED = "Gui: Keyring: unlocked; its passwords are read again"


def prompts(user):
    """The keyring's prompt windows on the user's screen (gcr-prompter's; the prompt for a new
    keyring has no title)."""
    out = user.display.xdo("search", "--onlyvisible", "--class", "gcr-prompter")
    return [w for w in out.splitlines() if w.strip()]


def dismiss_prompt(user, title):
    """Waits for the keyring's prompt, checks that it holds the keyboard focus, and presses
    Escape into it, as a user who does not want to give the keyring's password."""
    d = user.display
    found = wait_until(lambda: prompts(user), LONG_WAIT, 0.3)
    check(found, "%s: the keyring showed no prompt:\n%s" % (user.name, user.tail(3000)))
    prompt = found[-1]
    check(re.search(title, d.title(prompt)), "%s: the keyring's prompt is %r" % (user.name, d.title(prompt)))
    d.focus_for_keys(prompt)
    d.keys("Escape")
    check(wait_until(lambda: prompt not in prompts(user), LONG_WAIT, 0.3),
          "%s: Escape did not close the keyring's prompt" % user.name)


def program_bus(user):
    """(the program's process id, the address of the session bus it runs on): the private one of
    start(keyring=True) or start(locked_keyring=True)."""
    pids = program_pids(user.program.pid, os.path.basename(user.journey.program))
    check(pids, "%s: the program does not run" % user.name)
    with open("/proc/%d/environ" % pids[0], "rb") as f:
        env = dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)
    return pids[0], env[b"DBUS_SESSION_BUS_ADDRESS"].decode()


def unlock_from_outside(user):
    """Another program on the user's desktop (a keyring manager given the keyring's password)
    unlocks the keyring on the program's session bus, through the daemon rather than its prompt
    (tests/fixtures/keyring_unlock.py)."""
    if subprocess.run([SYSTEM_PYTHON, "-c", "import dbus"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        raise Skip("the system's Python needs dbus (scripts/setup.sh: python3-dbus)")
    _, address = program_bus(user)
    # gnome-keyring-daemon --unlock takes its standard input whole as the password, and the
    # desktop's login (start(keyring=True)) gave it echo's line.
    done = subprocess.run([SYSTEM_PYTHON, os.path.join(FIXTURES, "keyring_unlock.py"), address,
                           User.KEYRING_PASSWORD + "\n"], env=user.journey.processes.guarded(user.env()),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=LONG_WAIT)
    check(done.returncode == 0, "%s: the keyring was not unlocked from outside:\n%s"
          % (user.name, done.stdout.decode("utf-8", "replace")))


def screen_reader(user):
    """Has the desktop's accessibility bus serve the running program (started with Qt's
    accessibility on whatever the desktop's settings say, QT_LINUX_ACCESSIBILITY_ALWAYS_ON), on
    its session bus, and returns what a screen reader reads of Preferences' password field: its
    hint and text, once Preferences shows."""
    if not os.access(LAUNCHER, os.X_OK):
        raise Skip("at-spi-bus-launcher is needed (scripts/setup.sh: at-spi2-core)")
    if subprocess.run([SYSTEM_PYTHON, "-c", "import gi; gi.require_version('Atspi', '2.0')"],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        raise Skip("the system's Python needs gi and Atspi (scripts/setup.sh: python3-gi, gir1.2-atspi-2.0)")
    pid, address = program_bus(user)
    env = user.journey.processes.guarded(dict(user.env(), DBUS_SESSION_BUS_ADDRESS=address))
    # The keyring's prompt, a GTK program, may have started the bus already (without turning
    # assistive tools on); a second launcher then leaves it to that one.
    with open(os.path.join(user.home, "at-spi.log"), "ab") as log:
        user.journey.processes.add(subprocess.Popen([LAUNCHER, "--launch-immediately", "--a11y=1"], env=env,
                                                    stdout=log, stderr=log, stdin=subprocess.DEVNULL))

    def password_field():
        done = subprocess.run([SYSTEM_PYTHON, os.path.join(FIXTURES, "atspi_tree.py"), str(pid)], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=LONG_WAIT)
        if done.returncode != 0:
            return None
        todo = [json.loads(done.stdout)]
        while todo:
            node = todo.pop()
            if node["role"] in ("dialog", "frame") and node["name"] == "Preferences" and "showing" in node["states"]:
                fields = [n for n in walk(node) if n["role"] == "password text" and n["name"] == "Password"]
                return fields and fields[0]
            todo.extend(node["children"])
        return None

    def read():
        field = wait_until(password_field, LONG_WAIT, 0.5)
        check(field, "%s: no password field in Preferences over the accessibility bus" % user.name)
        return field["description"], field["text"]
    return read


def password_hint(user, read):
    """Opens Preferences, reads the hint its password field gives (read: from screen_reader),
    and closes it with Escape."""
    dialog = open_preferences(user, user.main_window())
    hint, _ = read()
    user.display.focus_for_keys(dialog)
    user.display.keys("Escape")
    check(wait_until(lambda: not user.display.windows("^Preferences$"), LONG_WAIT, 0.3),
          "%s: Escape did not close Preferences" % user.name)
    return hint


def walk(node):
    yield node
    for child in node["children"]:
        yield from walk(child)


def settings_text(user):
    with open(user.ini, encoding="utf-8") as f:
        return f.read()


@journey(16, "keyring_prompts")
def keyring_prompts(j):
    """Ada signs in (her password goes into the keyring). At the next start her keyring is locked
    and she leaves its unlock prompt with Escape: she is asked once, nothing is cleared, the status
    line and Preferences say what the program waits for; when another program unlocks the keyring
    later, she is signed in without a restart, and neither says so any longer. The start after
    that, with the keyring unlocked, signs in with the kept password. At a start whose keyring never answers the status line says so and
    an access code is looked up all the same. Bob, on a fresh desktop, signs in and leaves the
    prompt for a new keyring's password with Escape: asked once, told that the password is kept for
    this run only, and it is in no file. Cyd signs in while the keyring never answers and joins a
    session: told that the password waits for it; the next start keeps the user name and asks for
    the password."""
    service = account_service(j)
    ada = User(j, "ada")
    ada.start(keyring=True)
    ada.wait_log("App: running")
    sign_in(ada, service)
    ada.quit()
    check(scramble(USER_NAME) in settings_text(ada) and scramble(PASSWORD) not in settings_text(ada),
          "after the sign-in the settings file is:\n" + settings_text(ada))

    # The keyring locked: its unlock prompt left with Escape.
    validations = len(service.queries("validateLogin"))
    # Preferences is read as a screen reader reads it, on whatever the desktop says of those.
    ada.extra_env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    ada.start(locked_keyring=True)
    del ada.extra_env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"]
    dismiss_prompt(ada, "^Unlock")
    ada.wait_log(REFUSED)
    ada.wait_log(WITHHELD)
    ada.wait_log(LOCKED)
    ada.main_window()
    check(not prompts(ada), "the keyring's prompt came back after Escape")
    log = ada.log()
    check("Setup: Account cleared" not in log, "the refused keyring cleared the account:\n" + ada.tail(3000))
    check(not re.search(NO_KEYRING, log), "the refused keyring was taken for none:\n" + ada.tail(3000))
    check(len(service.queries("validateLogin")) == validations, "signed in without a password:\n" + ada.tail(3000))
    read = screen_reader(ada)
    hint = password_hint(ada, read)
    check(hint == "The keyring is locked: type your password", "Preferences' password field says %r" % hint)

    # Later, another program unlocks the keyring on the same bus: without a restart or a key
    # pressed, the program reads the kept password and signs in, and neither the status line
    # nor Preferences asks for it any longer.
    def sign_ins():
        return sum(1 for h in service.heads() if "command=validateLogin" in h and PASSWORD in h)
    before = sign_ins()
    mark = len(ada.log())
    unlock_from_outside(ada)
    ada.wait_log(UNLOCKED, after=mark)
    ada.wait_log("Setup: The keyring was unlocked; the account signs in", after=mark)
    check(wait_until(lambda: sign_ins() > before, LONG_WAIT),
          "the unlocked keyring's password was not signed in with:\n" + ada.tail(3000, after=mark))
    ada.wait_log(SIGNED_IN, after=mark)
    status = re.findall(r"Gui: Call Info: ([^\n]*)", ada.log()[mark:])
    check(status and "keyring" not in status[-1].lower(),
          "after the unlock the status line says %r:\n%s" % (status[-1:] or None, ada.tail(3000, after=mark)))
    check(not prompts(ada), "the unlock from outside brought up the keyring's prompt")
    hint = password_hint(ada, read)
    check("keyring" not in hint.lower(), "after the unlock Preferences' password field says %r" % hint)
    ada.quit()
    check(not prompts(ada), "the keyring's prompt came back after Escape")
    ini = settings_text(ada)
    check("pref_acctUsername=" + scramble(USER_NAME) in ini, "the account's user name went from the settings file:\n" + ini)
    check("pref_acctPassword" not in ini and "_keyringRemovals" not in ini,
          "the refused keyring changed the stored password:\n" + ini)

    # Unlocked at the start: it signs in with the password the keyring kept.
    before = sign_ins()
    ada.start(keyring=True)
    check(wait_until(lambda: sign_ins() > before, LONG_WAIT),
          "the start after the refused prompt did not sign in with the kept password:\n" + ada.tail(3000))
    ada.wait_log(SIGNED_IN, LONG_WAIT)
    ada.quit()

    # A keyring that never answers: the status line says so, an access code is looked up.
    validations = len(service.queries("validateLogin"))
    ada.start(keyring=True, hold_keyring=True)
    ada.wait_log("Setup: The account waits for its password from the keyring")
    ada.wait_log(WAITING)
    window = ada.main_window()
    enter_access_code(ada, window, "987654321")
    check(any("987654321" in q for q in service.queries()), "the access code did not reach the service")
    check(len(service.queries("validateLogin")) == validations, "signed in without a password:\n" + ada.tail(3000))
    ada.quit()
    ini = settings_text(ada)
    check(scramble(PASSWORD) not in ini and "pref_acctPassword" not in ini,
          "the settings file holds a password after the silent keyring:\n" + ini)
    ada.release_keyring()

    # The desktop session ends while the keyring is still awaited: its bus goes first. What the
    # keyring holds is as unknown as before, so the account stays and nothing is marked removed.
    ada.start(keyring=True, hold_keyring=True)
    ada.wait_log(WAITING)
    ada.end_session_bus()
    ada.wait_log("Gui: Keyring: the session bus went away")
    ada.quit()
    log = ada.log()
    check(not re.search(NO_KEYRING, log) and "Account cleared" not in log,
          "the lost session bus was taken for no keyring:\n" + ada.tail(3000))
    ini = settings_text(ada)
    check(scramble(USER_NAME) in ini and "pref_acctPassword" not in ini,
          "after the session bus went away the settings file is:\n" + ini)
    ada.release_keyring(wait=False)

    # A fresh desktop: the prompt for a new keyring's password left with Escape. What makes it
    # fresh is a home without a keyring and a session bus of its own; the X server, where Ada's
    # windows are all gone, is hers, which spares starting another.
    bob = User(j, "bob", display=ada.display)
    bob.start(locked_keyring=True)
    bob.wait_log("App: running")
    # The prompt comes once the sign-in stores the password, while Preferences may still be open.
    type_account(bob, open_preferences(bob, bob.main_window()), service, USER_NAME, PASSWORD)
    bob.wait_log(SIGNED_IN, LONG_WAIT)
    dismiss_prompt(bob, "^$")
    bob.wait_log(REFUSED)
    bob.wait_log("Access to the keyring was refused")
    bob.main_window()
    check(not prompts(bob), "the prompt for a new keyring came back after Escape")
    log = bob.log()
    check(not re.search(NO_KEYRING, log) and "No keyring is available" not in log,
          "the refused keyring was taken for none:\n" + bob.tail(3000))
    bob.quit()
    check(not prompts(bob), "the prompt for a new keyring came back after Escape")
    ini = settings_text(bob)
    check(scramble(PASSWORD) not in ini and PASSWORD not in ini and "pref_acctPassword" not in ini,
          "the refused keyring's password is in the settings file:\n" + ini)

    # A keyring that never answers for a whole run, on a desktop whose keyring holds nothing yet:
    # the password typed to sign in waits for it, and the user is told so while the program can
    # still say it; the run ends without lingering for the keyring, and nothing holds the
    # password then. The next start, with a keyring that answers, keeps the user name and asks
    # for the password, rather than clearing the account. She joins a session straight after
    # signing in, as one does: the box comes all the same, and she quits from the session.
    data = DataServer(j.processes, j.folder)
    session_service = account_service(j, os.path.join(j.folder, "service-cyd"),
                                      getSessionGuidFromPin=session_reply(data.port, "Cyd", A_GUID))
    cyd = User(j, "cyd", display=ada.display)
    cyd.start(keyring=True, hold_keyring=True)
    cyd.wait_log("App: running")
    sign_in(cyd, session_service)
    enter_access_code(cyd, cyd.main_window(), ACCESS_CODE)
    cyd.wait_log(JOINED)
    check(wait_until(lambda: data.joined() == 1, LONG_WAIT), "Cyd is not joined at the data server:\n" + cyd.tail(3000))
    cyd.wait_log(TOLD_WAITING)
    cyd.wait_log("Gui: Test Dialog: The keyring has not taken your password")
    cyd.quit()
    ini = settings_text(cyd)
    check(scramble(USER_NAME) in ini and scramble(PASSWORD) not in ini and "pref_acctPassword" not in ini,
          "after the silent keyring's run the settings file is:\n" + ini)
    cyd.release_keyring()
    cyd.start(keyring=True)
    cyd.wait_log(NO_PASSWORD)
    cyd.wait_log("Gui: Call Info: Type your password in Preferences to sign in")
    check("Account cleared" not in cyd.log(), "the account without its password was cleared:\n" + cyd.tail(3000))
    cyd.quit()
    check("pref_acctUsername=" + scramble(USER_NAME) in settings_text(cyd),
          "the user name went from the settings file:\n" + settings_text(cyd))
