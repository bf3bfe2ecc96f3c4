"""Journeys about who may hand out rights in a session (registered with the runner in journeys.py)."""

import re
import struct

from e2elib import LONG_WAIT, DataServer, Service, User, check, session_reply, wait_until
from journeys import (A_GUID, B_GUID, close_call_information, ink_bands, join_one_by_one, joined_calls,
                      journey, open_participant_menu, window_pixels)

PRESENTING = re.compile(r"Gui: Action Buttons: [^\n]*Pause Presentation")
# The moderation's line for a grant or revoke whose sender may not give it.
REFUSED = "that sender may not give it"


def text_packet(text):
    """A text line to everybody (class 16, tag TAHC); the data server stamps the sender's id."""
    body = b"TAHC" + struct.pack(">H", len(text.encode())) + text.encode()
    return b"\x42\x5a" + struct.pack(">BBH", 16, 14, 22 + len(body)) + bytes(16) + body


def grant_packet(subject_hex, code):
    """A grant of code to subject, not directed (class 35)."""
    body = bytes.fromhex(subject_hex) + code + struct.pack(">H", 0)
    return b"\x42\x5a" + struct.pack(">BBH", 35, 2, 22 + len(body)) + bytes(16) + body


def participant_rows(user, window, folder):
    """The heights of the rows of the participant list, top first: the bands of ink (names, and
    the selected row's highlight) in the first tall area of the list's white or highlight below
    the window's top (the action buttons above it are grey; how many there are moves the list)."""
    width, height, data = window_pixels(user, window, folder, "participants")
    check(data, "%s: no picture of the main window" % user.name)
    x = 60  # left of the names, right of the buttons' icons

    def background(y):
        r, g, b = data[(y * width + x) * 3:(y * width + x) * 3 + 3]
        return (r, g, b) == (255, 255, 255) or b - r > 60
    top = 0
    while top < height:
        end = top
        while end < height and background(end):
            end += 1
        if end - top >= 30:
            return [(a + b) // 2 for a, b in ink_bands(data, width, (x, top, width - 20, end), gap=1)]
        top = end + 1
    return []


def open_row_menu(user, window, row, downs, folder):
    """The participant menu of a row of the list, found in the window's picture."""
    rows = participant_rows(user, window, folder)
    check(len(rows) > row, "%s: the participant list shows %d rows" % (user.name, len(rows)))
    open_participant_menu(user, window, rows[row], downs)


@journey(12, "moderator_grants")
def moderator_grants(j):
    """A is the session's moderator (the web service says so to A and to the data server), B a guest.
    B claims every role in its status string and makes itself presenter: A's program drops that
    grant. A makes B presenter from the participant list: B presents, A sees B's screen, and B
    (who now controls its own screen) hands control to A, whose program takes it from the
    presenter. B stops presenting, and A's view of B's screen closes."""
    data = DataServer(j.processes, j.folder)
    moderator = session_reply(data.port, "Ada", A_GUID).replace("</zorbeth>", "<mod>true</mod></zorbeth>")
    service = Service(j.processes, j.folder, commands={"getSessionGuidFromPin": [
        {"status": 200, "body": moderator}, {"status": 200, "body": session_reply(data.port, "Bob", B_GUID)}]})
    ada, bob = User(j, "ada"), User(j, "bob")
    # Made presenter, B says Yes to showing the desktop (a question that answers No unless told).
    bob.dialog_answers = ["Show desktop to everyone in session? -> Yes"]
    join_one_by_one(service, data, (ada, bob))
    (_, ada_call), (bob_conn, bob_call) = joined_calls(data)
    ada.wait_log(re.compile(r"Data: Participant Enter: 'Bob'"), 60)
    bob.wait_log(re.compile(r"Data: Participant Enter: 'Ada'"), 60)
    # The web service made A moderator: the data server learns it as the service tells it.
    check(data.command("MODERATOR %s" % ada_call).startswith("OK"), "the data server did not take A's role")

    # B claims in its status string to be the session's host and moderator, then gives itself the
    # presentation.
    mark = len(ada.log())
    for packet in (text_packet("s:0100101000100110"), grant_packet(bob_call, b"KMRP")):
        check(data.command("FROM %d %s" % (bob_conn, packet.hex())).startswith("OK"), "the forged packet was refused")
    ada.wait_log(re.compile(r"grant of KMRP from \{%s[^}]*\} dropped: %s" % (bob_call[:8].upper(), REFUSED)), 60,
                 after=mark)
    check("Data: Presentation Granted" not in ada.log()[mark:], "A took B's own grant:\n" + ada.tail(3000))

    # A: Make Presenter on B's row (each list shows its own user first, the others as they came:
    # B is the second row); the third entry that can be chosen after the name and the kind, since
    # Grant Control is off while nobody presents.
    for user in (ada, bob):
        close_call_information(user)
    ada_window, bob_window = ada.main_window(10), bob.main_window(10)
    before = set(ada.display.windows("^Presenter View"))
    bob_mark = len(bob.log())
    j.shot(ada, ada_window, "moderator-participant-list")
    open_row_menu(ada, ada_window, 1, 3, j.folder)
    bob.wait_log("Show desktop to everyone in session?", 60, after=bob_mark)
    bob.wait_log(PRESENTING, 60, after=bob_mark)
    check(REFUSED not in bob.log()[bob_mark:], "B dropped A's grant:\n" + bob.tail(3000))
    found = wait_until(lambda: [w for w in ada.display.windows("^Presenter View") if w not in before], LONG_WAIT, 0.3)
    check(found, "A's remote-screen window did not open:\n" + ada.tail(3000))

    # B presents and controls its screen: Grant Control on A's row (the second) hands it to A,
    # whose program knows B as the presenter from the grant that came back to it.
    ada_mark = len(ada.log())
    j.shot(bob, bob_window, "presenter-participant-list")
    open_row_menu(bob, bob_window, 1, 3, j.folder)
    ada.wait_log("You are now doing remote control", 60, after=ada_mark)
    check(REFUSED not in ada.log()[ada_mark:], "A dropped B's control grant:\n" + ada.tail(3000))

    # B gives the presentation back (Stop Presenting on its own row, the first): A's window closes,
    # and B may start presenting again, as a user who does not present.
    ada_mark, bob_mark = len(ada.log()), len(bob.log())
    j.shot(bob, bob_window, "presenter-stops")
    open_row_menu(bob, bob_window, 0, 3, j.folder)
    ada.wait_log(re.compile(r"Data: Presentation Revoked: \{%s" % bob_call[:8].upper()), 60, after=ada_mark)
    check(wait_until(lambda: not ada.display.windows("^Presenter View"), LONG_WAIT, 0.3),
          "A's remote-screen window stayed open:\n" + ada.tail(3000))
    bob.wait_log(re.compile(r"Gui: Action Buttons: [^\n]*Start Presenting"), 60, after=bob_mark)
    check(REFUSED not in ada.log()[ada_mark:], "A dropped B's revoke:\n" + ada.tail(3000))
    for user in (ada, bob):
        user.quit()
