"""The program in each language its menu offers, read as a screen reader reads it (registered with
the runner in journeys.py): the accessible tree over AT-SPI (tests/fixtures/atspi_tree.py) gives
where each menu title and each control of Preferences stands on the screen, so the journey sees
what the user sees without asking the program."""

import json
import os
import re
import socket
import subprocess
import time

from e2elib import FIXTURES, LONG_WAIT, DataServer, Display, Phone, Service, Skip, User, account_reply, check, scramble, wait_until
from journeys import PASSWORD, USER_NAME, journey

SYSTEM_PYTHON = "/usr/bin/python3"
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

# What each language calls the windows and entries the journey looks for, as the translations say:
# the menu titles, Preferences, the Join box, the name of one who gave none, the status line's
# clock (a day of 24 hours in Polish and Portuguese), the tool bar's phone and voice mail buttons,
# a voice queue's new messages by count (Polish has a form for 1, one for 2-4 and 22, one for 5),
# the chat recipients' list, the chat line's prompt for private lines, and the language's own
# entry in the language menu.
TEXTS = {
    "pl": {"titles": ("Plik", "Narzędzia", "Kolejki", "Pomoc"), "preferences": "Preferencje",
           "join": "Dołącz do sesji", "guest": "Gość", "clock": "%H:%M", "phone": "Zadzwoń",
           "voicemail": "Poczta głosowa",
           "new": {1: "1 nowa wiadomość głosowa", 2: "2 nowe wiadomości głosowe", 5: "5 nowych wiadomości głosowych",
                   22: "22 nowe wiadomości głosowe"},
           "recipients": "Wybierz osobę, z którą chcesz rozmawiać", "private": "Czat prywatny z \u201e%s\u201d",
           "entry": "język polski"},
    "pt": {"titles": ("Ficheiro", "Opções", "Filas", "Ajuda"), "preferences": "Preferências",
           "join": "Participar numa sessão", "guest": "Convidado", "clock": "%H:%M",
           "phone": "Ligar", "voicemail": "Correio de voz",
           "new": {1: "1 nova mensagem de voz", 2: "2 novas mensagens de voz", 5: "5 novas mensagens de voz",
                   22: "22 novas mensagens de voz"},
           "recipients": "Selecione a pessoa com quem pretende conversar", "private": 'Chat privado com "%s"',
           "entry": "Português"},
    "en": {"titles": ("File", "Tools", "Queues", "Help"), "preferences": "Preferences",
           "join": "Join a Session", "guest": "Guest", "clock": "%I:%M%p", "phone": "Call", "voicemail": "Voicemail",
           "new": {1: "1 new voicemail", 2: "2 new voicemails", 5: "5 new voicemails", 22: "22 new voicemails"},
           "recipients": "Select the person you want to chat to", "private": "Private Chat to '%s'",
           "entry": "English"},
}
# The language each run switches to during the session: each language is switched to once.
SWITCH_TO = {"pl": "pt", "pt": "en", "en": "pl"}
ACCESS_CODE = "123456789"
# The access code names a session at the stand-in data server, with a conference call at the
# stand-in telephone's number.
SESSION_REPLY = ("<zorbeth><pin>%s</pin><voippin>2915</voippin><title>Weekly planning</title><v>1</v>"
                 "<voipip>127.0.0.1:%%d</voipip><s>3</s><ipdns>127.0.0.1</ipdns><ip>127.0.0.1</ip><port>%%d</port>"
                 "<l>1</l><pr>1</pr><pu>1</pu><guid>{0f8fad5b-d9cb-469f-a165-70867728950e}</guid>"
                 "<clientGuid>{7c9e6679-7425-40de-944b-e07fc1f90ae7}</clientGuid></zorbeth>" % ACCESS_CODE)
# The account's voice queues: name, new messages.
QUEUES = (("Sales", 1), ("Help", 2), ("Night", 5), ("Desk", 22))
# The other participant, a conference client (terminal type 1) whom the data server announces.
OTHER = ("Bob", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c")


def accessibility_bus(user):
    """The desktop's accessibility bus, as a session starts it: at-spi-bus-launcher on the session
    bus names it to every program that asks (org.a11y.Bus)."""
    if not os.access(LAUNCHER, os.X_OK):
        raise Skip("at-spi-bus-launcher is needed (scripts/setup.sh: at-spi2-core)")
    if subprocess.run([SYSTEM_PYTHON, "-c", "import gi; gi.require_version('Atspi', '2.0')"],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        raise Skip("the system's Python needs gi and Atspi (scripts/setup.sh: python3-gi, gir1.2-atspi-2.0)")
    env = user.journey.processes.guarded(user.env())
    log = open(os.path.join(user.home, "at-spi.log"), "wb")
    # On whatever the desktop's settings say of assistive tools.
    user.accessibility_launcher = user.journey.processes.add(subprocess.Popen(
        [LAUNCHER, "--launch-immediately", "--a11y=1"], env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL))
    user.accessibility_log = log.name
    # The launcher names the bus's address before the bus listens there; a program that asks
    # meanwhile goes without.
    folder = os.path.join(env["XDG_RUNTIME_DIR"], "at-spi")

    def listening():
        for name in os.listdir(folder) if os.path.isdir(folder) else ():
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                try:
                    s.connect(os.path.join(folder, name))
                    return True
                except OSError:
                    continue
        return False
    check(wait_until(listening, LONG_WAIT, 0.1), "the accessibility bus did not start (%s)" % log.name)


def tree(user):
    """The program's accessible tree, or None while it is not on the accessibility bus."""
    result = subprocess.run([SYSTEM_PYTHON, os.path.join(FIXTURES, "atspi_tree.py"), str(user.program_pid)],
                            env=user.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=LONG_WAIT)
    if result.returncode == 2:
        return None
    if result.returncode != 0:
        with open(user.accessibility_log, encoding="utf-8", errors="replace") as f:
            launcher = f.read()[-3000:]
        ended = user.accessibility_launcher.poll()
        check(False, "%s: the accessible tree could not be read:\n%s\nThe bus launcher %s; its log:\n%s"
              % (user.name, result.stderr.decode(), "runs" if ended is None else "ended (%s)" % ended, launcher))
    return json.loads(result.stdout)


def act(user, role, name, action="Press"):
    result = subprocess.run([SYSTEM_PYTHON, os.path.join(FIXTURES, "atspi_tree.py"), str(user.program_pid), "--do",
                             role, name, action], env=user.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=LONG_WAIT)
    return result.returncode == 0


def act_held(user, role, name, action):
    """Starts the action without waiting for its end: a menu the program runs until it closes
    holds the action's answer until then."""
    return user.journey.processes.add(subprocess.Popen(
        [SYSTEM_PYTHON, os.path.join(FIXTURES, "atspi_tree.py"), str(user.program_pid), "--do", role, name, action],
        env=user.env(), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE))


def voicemail_menu(user, language, texts):
    """The tool bar's voice mail button's menu, opened as a screen reader opens it, read and closed
    by Escape: each queue's entry counts its new messages in the language's form."""
    wanted = ["%s (%s)" % (queue, texts["new"][count]) for queue, count in QUEUES]
    asked = act_held(user, "push button", texts["voicemail"], "ShowMenu")
    shown = []

    def entries():
        t = tree(user)
        shown[:] = [n["name"] for n in nodes(t, "menu item") if showing(n)] if t else []
        return all(w in shown for w in wanted)
    found = wait_until(entries, LONG_WAIT, 0.5)
    if found or shown:
        user.display.keys("Escape")
    try:
        _, errors = asked.communicate(timeout=LONG_WAIT)
    except subprocess.TimeoutExpired:
        asked.kill()
        _, errors = asked.communicate()
    check(found, "%s: the voice mail menu shows %r, not %r (%s)" % (language, shown, wanted, errors.decode().strip()))
    check(wait_until(lambda: not entries() and not set(wanted) & set(shown), LONG_WAIT, 0.5),
          "%s: Escape did not close the voice mail menu: %r" % (language, shown))


def private_prompts(user, expected):
    """(whether the chat line's label reads expected and the line's description, what a screen
    reader says of it, holds it; the labels shown; the text fields' descriptions), or None while
    the tree is not read."""
    t = tree(user)
    if t is None:
        return None
    labels = [n.get("text", n["name"]) for n in nodes(t, "label") if showing(n)]
    fields = [n["description"] for n in nodes(t, "text") if showing(n) and "description" in n]
    return expected in labels and any(expected in f for f in fields), labels, fields


def chat_privately_then_switch(user, data, language, texts):
    """The data server announces another participant; in the chat's list of people, opened as a
    screen reader opens it, a click on his row makes the chat line private to him. The language
    then chosen from the menu says so in the new language, to the eye and to a screen reader."""
    name, call, client = OTHER
    check(data.command("PINFO %s %s 1 %s" % (call, client, name.encode().hex())).startswith("OK"),
          "the data server did not announce the other participant")
    user.wait_log("Data: Participant Enter: '%s'" % name)
    d = user.display
    check(act(user, "combo box", texts["recipients"], "ShowMenu"), "%s: the chat's list of people did not open" % language)
    # The open list shows the participant's row; a click on it chooses him.
    rows = []

    def row():
        t = tree(user)
        rows[:] = [n for n in nodes(t, "list item") if showing(n)] if t else []
        return next((n for n in rows if n["name"] == name), None)
    item = wait_until(row, LONG_WAIT, 0.3)
    check(item, "%s: the chat's list of people shows %r" % (language, [n["name"] for n in rows]))
    x, y, w, h = item["extents"]
    # Without --sync: it waits for a move, and the pointer may stand there already from the last run.
    d.xdo("mousemove", str(x + w // 2), str(y + h // 2))
    # The pointer stays over the list of people when the click closes it, and its tool tip (a
    # pop-up too) shows: the chat line's prompt, not the pop-ups, tells that the click arrived.
    d.xdo("click", "1")
    read = []

    def prompt_is(lang):
        got = private_prompts(user, TEXTS[lang]["private"] % name)
        read[:] = [got]
        return got and got[0]
    check(wait_until(lambda: prompt_is(language), LONG_WAIT, 0.5),
          "%s: choosing %s did not make the chat private (labels, descriptions): %r\n%s"
          % (language, name, read, user.tail(3000)))
    other = SWITCH_TO[language]
    check(act(user, "menu item", TEXTS[other]["entry"]), "%s: the language entry %r took no press"
          % (language, TEXTS[other]["entry"]))
    user.wait_log("App: language %s" % other)
    check(wait_until(lambda: prompt_is(other), LONG_WAIT, 0.5),
          "%s -> %s: the private chat line does not say so in the new language (labels, descriptions): %r"
          % (language, other, read))


def nodes(node, role=None, name=None):
    if (role is None or node["role"] == role) and (name is None or node["name"] == name):
        yield node
    for child in node["children"]:
        yield from nodes(child, role, name)


def showing(node):
    return "showing" in node["states"] and node["extents"] and node["extents"][2] > 0 and node["extents"][3] > 0


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return ox <= x and oy <= y and x + w <= ox + ow and y + h <= oy + oh


def menu_bar(user, titles):
    """The main window's menu bar once it shows as many titles as given: (bar, titles), or None."""
    t = tree(user)
    if t is None:
        return None
    for frame in nodes(t, "frame"):
        if not showing(frame):
            continue
        for bar in nodes(frame, "menu bar"):
            shown = [n for n in bar["children"] if n["role"] == "menu item" and showing(n)]
            if showing(bar) and len(shown) == len(titles):
                return bar, shown
    return None


def status_line(user):
    """What the main window's status line says, or None while it is not read."""
    t = tree(user)
    line = next((n for n in nodes(t, "status bar") if showing(n)), None) if t else None
    return line["name"] if line else None


def shown_dialog(user, title):
    t = tree(user)
    return next((d for d in nodes(t, "dialog", title) if showing(d)), None) if t else None


def sticking_out(node, parent=None):
    """The showing nodes under node that stand partly outside the node that holds them (a text
    cut by its window's edge, or a page wider than its window scrolled sideways), and the
    side scroll bars that show."""
    faults = []
    if parent is not None and not inside(node["extents"], parent["extents"]):
        faults.append("%s %r at %s, outside its %s at %s" % (node["role"], node["name"], node["extents"], parent["role"],
                                                             parent["extents"]))
    if node["role"] == "scroll bar" and node["extents"][2] > node["extents"][3]:
        faults.append("a side scroll bar at %s" % node["extents"])
    for child in node["children"]:
        if showing(child):
            faults += sticking_out(child, node)
    return faults


@journey(22, "language_fit")
def language_fit(j):
    """On a small laptop's screen (1024x768), signed in to an account with voice queues, so that
    the menu bar has all its titles, in Polish, Portuguese and English, read over the
    accessibility bus: every title stands whole in the bar, in order; the voice mail button's
    menu, opened as a screen reader opens it, counts 1, 2, 5 and 22 new messages in the
    language's forms; the status line's clock has
    the language's form; in Preferences, opened from its menu entry, every page shows without a
    side scroll bar and every control on it stands whole inside what holds it. The account gave
    no name: Preferences shows the language's name for a guest, the name others see. Alt+J's Join
    box comes with the keyboard: the access code typed into it and Return call the session's
    number: a data session with a conference call. In the call, the tool bar's phone button,
    pressed over the accessibility bus, brings the phone dock's last row of keys whole into the
    window beside the session's docks. With another participant chosen as the chat's private
    recipient, a switch to the next language from the menu keeps the chat line private, in the
    new language."""
    reply = account_reply(USER_NAME, PASSWORD, first="").replace("<st>false</st>", "<st>true</st>")
    queues = "".join("<q><i>q%d</i><d>%s</d><n>%s</n><vm>vm%d</vm><ac>0</ac><vc>%d</vc><vco>0</vco><hc>0</hc><l>1</l></q>"
                     % (count, queue, queue.lower(), count, count) for queue, count in QUEUES)
    reply = re.sub(r"<qs>.*</qs>", "<qs>%s</qs>" % queues, reply, flags=re.S)
    phone = Phone(j.processes, j.folder, name="called")
    data = DataServer(j.processes, j.folder)
    service = Service(j.processes, j.folder, commands={"validateLogin": [{"status": 200, "body": reply}] * 6},
                      replies={"validateLogin": reply, "getSessionGuidFromPin": SESSION_REPLY % (phone.port, data.port)})
    ada = User(j, "ada", display=Display(j.processes, j.folder, size="1024x768"),
               env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
    d = ada.display
    accessibility_bus(ada)
    for language, texts in TEXTS.items():
        ada.write_settings({"custom_webserver_url": service.url, "pref_acctServer": service.url,
                            "pref_acctUsername": scramble(USER_NAME), "pref_acctPassword": scramble(PASSWORD),
                            "pref_translation": language, "custom_voipSilentAudio": "true",
                            "custom_dataIp": "127.0.0.1"})
        ada.dialog_answers = ["DialogBeGuest -> held"]
        ada.start()
        ada.wait_log("App: language %s" % language)
        window = ada.main_window()
        # The Queues title shows once the account is validated.
        found = wait_until(lambda: menu_bar(ada, texts["titles"]), LONG_WAIT, 0.5)
        check(found, "%s: the menu bar never showed %d titles:\n%s" % (language, len(texts["titles"]), ada.tail(3000)))
        bar, titles = found
        check(tuple(t["name"] for t in titles) == texts["titles"],
              "%s: the menu bar shows %r" % (language, [t["name"] for t in titles]))
        for title in titles:
            check(inside(title["extents"], bar["extents"]),
                  "%s: %r at %s stands outside the menu bar at %s (behind its \u00bb button)"
                  % (language, title["name"], title["extents"], bar["extents"]))
        for left, right in zip(titles, titles[1:]):
            check(left["extents"][0] + left["extents"][2] <= right["extents"][0],
                  "%s: %r overlaps %r" % (language, left["name"], right["name"]))

        # The status line starts with the time of day in the language's form.
        def clock_shown():
            line = status_line(ada) or ""
            # The clock read now, or a minute or two before, on a loaded machine.
            now = {time.strftime(texts["clock"], time.localtime(time.time() - back)) for back in (0, 60, 120)}
            return line.split()[0] in now if line.split() else False
        check(wait_until(clock_shown, LONG_WAIT, 0.5), "%s: the status line reads %r, not the time in the form %r"
              % (language, status_line(ada), texts["clock"]))

        check(act(ada, "menu item", texts["preferences"]), "%s: Preferences' menu entry took no press" % language)
        dialog = wait_until(lambda: shown_dialog(ada, texts["preferences"]), LONG_WAIT, 0.5)
        check(dialog, "%s: Preferences did not open:\n%s" % (language, ada.tail(3000)))
        pages = [tab["name"] for tab in nodes(dialog, "page tab")]
        check(len(pages) == 4, "%s: Preferences has the pages %r" % (language, pages))
        held = set()
        for page in pages:
            check(act(ada, "page tab", page), "%s: the page tab %r took no press" % (language, page))

            last = []

            def settled():
                shown = shown_dialog(ada, texts["preferences"])
                tab = next((n for n in nodes(shown, "page tab", page)), None) if shown else None
                # Qt's tab bar marks its current tab as focused.
                if not (tab and {"selected", "focused"} & set(tab["states"])):
                    last[:] = ["the page did not come to the front"]
                else:
                    last[:] = sticking_out(shown)
                    held.update(n.get("text") for n in nodes(shown) if showing(n))
                return not last
            # A page just brought to the front may still be laid out; a fault stays.
            wait_until(settled, 30, 0.5)
            check(not last, "%s, page %r of Preferences:\n%s" % (language, page, "\n".join(last)))
        # The name the account is shown by to others, as it gave none.
        check(texts["guest"] in held, "%s: no field of Preferences holds the name %r:\n%s"
              % (language, texts["guest"], sorted(t for t in held if t)))
        preferences = d.window("^%s$" % re.escape(texts["preferences"]), 10)
        d.focus_for_keys(preferences)
        d.keys("Escape")
        check(wait_until(lambda: not d.windows("^%s$" % re.escape(texts["preferences"])), LONG_WAIT, 0.2),
              "%s: Escape did not close Preferences" % language)

        # Alt+J: the Join box comes to the front with the keyboard; the code typed and Return join.
        mark = len(ada.log())
        calls = len(phone.lines())
        d.focus_for_keys(window)
        d.keys("alt+j")
        ada.wait_log("Gui: Test Prompt: %s -> held" % texts["join"], after=mark)
        box = d.window("^%s$" % re.escape(texts["join"]))
        check(box, "%s: Alt+J showed no Join box:\n%s" % (language, ada.tail(3000, after=mark)))
        check(wait_until(lambda: d.xdo("getwindowfocus") == box, LONG_WAIT, 0.2),
              "%s: the Join box did not take the keyboard; it is on %r:\n%s"
              % (language, d.title(d.xdo("getwindowfocus")), ada.tail(3000, after=mark)))
        d.keys("ctrl+a")
        d.type(ACCESS_CODE)
        d.keys("Return")
        ada.wait_log("Gui: Test Prompt Answered: %s -> Ok" % texts["join"], after=mark)
        check(wait_until(lambda: any("pin=" + ACCESS_CODE in q for q in service.queries("getSessionGuidFromPin")),
                         LONG_WAIT, 0.2),
              "%s: the code typed into the Join box was not looked up:\n%s" % (language, ada.tail(3000, after=mark)))
        # The code names a call to the stand-in telephone, which it reaches.
        phone.wait_line("CALLED 2915", after=calls)
        ada.wait_log("VoIP: Call Out Connected", after=mark)

        # In the call, the tool bar's phone button pressed as a screen reader presses it brings the
        # phone dock, whose last row of keys stands whole inside the window.
        check(act(ada, "push button", texts["phone"]), "%s: the phone button took no press" % language)
        keypad = []

        def keypad_shown():
            shown = tree(ada)
            frames = [n for n in nodes(shown, "frame") if showing(n)] if shown else []
            keypad[:] = [n for name in ("*", "0", "#") for n in nodes(shown, "push button", name) if showing(n)] \
                if frames else []
            return len(keypad) == 3 and all(inside(k["extents"], frames[0]["extents"]) for k in keypad)
        check(wait_until(keypad_shown, LONG_WAIT, 0.5), "%s: the phone button did not bring the keypad whole: %r"
              % (language, [(k["name"], k["extents"]) for k in keypad]))
        chat_privately_then_switch(ada, data, language, texts)
        ada.quit()
