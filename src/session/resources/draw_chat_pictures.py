#!/usr/bin/env python3
"""Draws the chat's emoticon pictures and the chat and participant-menu icons as small PNG files
in this folder. Standard library only; the PNGs are committed, so this only needs running again
when a picture changes.

Usage: python3 src/session/resources/draw_chat_pictures.py
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

YELLOW = (255, 214, 40, 255)
EDGE = (120, 80, 0, 255)
DARK = (40, 30, 20, 255)
RED = (215, 30, 40, 255)
WHITE = (255, 255, 255, 255)
BLUE = (40, 90, 210, 255)
GREEN = (40, 160, 60, 255)
GREY = (130, 130, 130, 255)
BROWN = (140, 85, 40, 255)
PINK = (240, 120, 170, 255)


class Canvas:
    def __init__(self, size):
        self.n = size
        self.px = [[(0, 0, 0, 0)] * size for _ in range(size)]

    def each(self, test, c):
        for y in range(self.n):
            for x in range(self.n):
                if test(x + 0.5, y + 0.5):
                    self.px[y][x] = c

    def disc(self, cx, cy, r, c):
        self.each(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, c)

    def ring(self, cx, cy, r, w, c):
        self.each(lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= w / 2, c)

    def rect(self, x0, y0, x1, y1, c):
        self.each(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, c)

    def line(self, a, b, c, w=1.4):
        def near(x, y):
            ax, ay = a
            bx, by = b
            dx, dy = bx - ax, by - ay
            t = 0 if dx == dy == 0 else max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
            return math.hypot(x - ax - t * dx, y - ay - t * dy) <= w / 2
        self.each(near, c)

    def arc(self, cx, cy, r, a0, a1, c, w=1.4):
        """Arc of a circle between angles a0 and a1 (degrees, 0 = right, 90 = down)."""
        def on(x, y):
            ang = math.degrees(math.atan2(y - cy, x - cx)) % 360
            inside = a0 <= ang <= a1 if a0 <= a1 else (ang >= a0 or ang <= a1)
            return inside and abs(math.hypot(x - cx, y - cy) - r) <= w / 2
        self.each(on, c)

    def polygon(self, pts, c):
        def inside(x, y):
            hit = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit
        self.each(inside, c)

    def save(self, name):
        raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in row) for row in self.px)

        def chunk(tag, data):
            return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

        head = struct.pack(">IIBBBBB", self.n, self.n, 8, 6, 0, 0, 0)
        data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(os.path.join(HERE, name + ".png"), "wb") as f:
            f.write(data)


def face(eyes="dots", mouth="smile", colour=YELLOW, extra=None):
    c = Canvas(19)
    c.disc(9.5, 9.5, 8.5, EDGE)
    c.disc(9.5, 9.5, 7.6, colour)
    if eyes == "dots":
        c.disc(6.8, 7.3, 1.1, DARK)
        c.disc(12.2, 7.3, 1.1, DARK)
    elif eyes == "wink":
        c.disc(6.8, 7.3, 1.1, DARK)
        c.line((11, 7.5), (13.5, 7.5), DARK)
    elif eyes == "shades":
        c.rect(4, 6, 8.5, 8.8, DARK)
        c.rect(10.5, 6, 15, 8.8, DARK)
        c.line((8, 7), (11, 7), DARK)
    elif eyes == "closed":
        c.line((5.5, 7.5), (8, 7.5), DARK)
        c.line((11, 7.5), (13.5, 7.5), DARK)
    elif eyes == "angry":
        c.disc(6.8, 8, 1.0, DARK)
        c.disc(12.2, 8, 1.0, DARK)
        c.line((5, 5), (8.5, 6.5), DARK)
        c.line((14, 5), (10.5, 6.5), DARK)
    elif eyes == "glasses":
        c.ring(6.8, 7.5, 2, 1, DARK)
        c.ring(12.2, 7.5, 2, 1, DARK)
    elif eyes == "up":
        c.disc(6.8, 6.3, 1.1, DARK)
        c.disc(12.2, 6.3, 1.1, DARK)
    if mouth == "smile":
        c.arc(9.5, 10, 4, 20, 160, DARK)
    elif mouth == "open":
        c.polygon([(5.5, 11), (13.5, 11), (9.5, 15)], DARK)
    elif mouth == "o":
        c.ring(9.5, 12.5, 1.8, 1.2, DARK)
    elif mouth == "tongue":
        c.line((6, 11.5), (13, 11.5), DARK)
        c.disc(10.5, 13, 1.8, RED)
    elif mouth == "sad":
        c.arc(9.5, 16, 4, 200, 340, DARK)
    elif mouth == "wavy":
        c.line((5.5, 13), (8, 11.5), DARK)
        c.line((8, 11.5), (11, 13), DARK)
        c.line((11, 13), (13.5, 11.5), DARK)
    elif mouth == "flat":
        c.line((6, 12.5), (13, 12.5), DARK)
    elif mouth == "teeth":
        c.rect(5.5, 11, 13.5, 13.5, WHITE)
        c.line((5.5, 12.2), (13.5, 12.2), DARK, 0.8)
    elif mouth == "zip":
        c.line((6, 12.5), (13, 12.5), DARK)
        for x in (7, 9, 11):
            c.line((x, 11.5), (x, 13.5), DARK, 0.8)
    elif mouth == "kiss":
        c.disc(9.5, 12.5, 1.6, RED)
    elif mouth == "smirk":
        c.arc(11, 10, 3, 30, 120, DARK)
    if extra:
        extra(c)
    return c


def tear(c):
    c.disc(5.5, 11, 1.2, BLUE)


def blush(c):
    c.disc(4.5, 11, 1.6, PINK)
    c.disc(14.5, 11, 1.6, PINK)


def halo(c):
    c.ring(9.5, 1.8, 3.5, 1.2, (250, 240, 120, 255))


def horns(c):
    c.polygon([(3, 1), (6, 4), (3, 5)], RED)
    c.polygon([(16, 1), (13, 4), (16, 5)], RED)


def hat(c):
    c.polygon([(9.5, 0), (6, 5), (13, 5)], BLUE)


def thought(c):
    c.disc(16, 3, 1.5, WHITE)
    c.disc(17.5, 1, 1, WHITE)


def zz(c):
    c.line((13, 1), (17, 1), BLUE, 1)
    c.line((17, 1), (13, 5), BLUE, 1)
    c.line((13, 5), (17, 5), BLUE, 1)


def green_face(c):
    pass


def obj():
    return Canvas(19)


def draw_objects():
    pics = {}
    c = obj(); c.rect(4, 7, 12, 16, WHITE); c.ring(14, 11, 2.2, 1.2, WHITE); c.rect(5, 8, 11, 15, BROWN); pics["coffee"] = c
    c = obj(); c.rect(6, 9, 13, 16, YELLOW); c.rect(8, 3, 11, 10, YELLOW); pics["thumbs_up"] = c
    c = obj(); c.rect(6, 3, 13, 10, YELLOW); c.rect(8, 9, 11, 16, YELLOW); pics["thumbs_down"] = c
    c = obj(); c.rect(4, 5, 12, 17, (230, 160, 30, 255)); c.rect(4, 3, 12, 6, WHITE); c.ring(14, 11, 2.5, 1.2, GREY); pics["beer_mug"] = c
    c = obj(); c.polygon([(3, 3), (16, 3), (9.5, 10)], (180, 220, 240, 255)); c.line((9.5, 10), (9.5, 16), GREY); c.line((6, 16.5), (13, 16.5), GREY); c.disc(9.5, 5, 1.3, GREEN); pics["martini"] = c
    c = face(mouth="smile", extra=lambda c: c.polygon([(2, 4), (9.5, 0), (17, 4), (17, 12), (15, 12), (15, 5), (4, 5), (4, 12), (2, 12)], BROWN)); pics["girl"] = c
    c = face(mouth="smile", extra=lambda c: c.rect(3, 1, 16, 4, DARK)); pics["guy"] = c
    c = face(mouth="smile", extra=lambda c: c.line((0, 14), (8, 17), BLUE, 2.5)); pics["guy_hug"] = c
    c = face(mouth="smile", extra=lambda c: c.line((19, 14), (11, 17), PINK, 2.5)); pics["girl_hug"] = c
    c = obj(); c.polygon([(1, 6), (6, 9), (9.5, 6), (13, 9), (18, 6), (14, 14), (9.5, 11), (5, 14)], DARK); pics["bat"] = c
    c = obj(); c.rect(3, 9, 16, 16, PINK); c.rect(3, 8, 16, 10, WHITE); c.line((9.5, 3), (9.5, 8), BLUE); c.disc(9.5, 2.5, 1, (250, 170, 0, 255)); pics["cake"] = c

    def heart(c, col):
        c.disc(6.5, 7, 3.6, col); c.disc(12.5, 7, 3.6, col); c.polygon([(3, 8.5), (16, 8.5), (9.5, 16)], col)
    c = obj(); heart(c, RED); pics["heart"] = c
    c = obj(); heart(c, RED); c.line((9.5, 4), (8, 9), WHITE); c.line((8, 9), (11, 12), WHITE); c.line((11, 12), (9.5, 16), WHITE); pics["broken_heart"] = c
    c = obj(); c.polygon([(2, 9.5), (9.5, 5), (17, 9.5), (9.5, 14)], RED); c.line((3, 9.5), (16, 9.5), (120, 0, 20, 255)); pics["kiss"] = c
    c = obj(); c.rect(3, 7, 16, 16, BLUE); c.rect(8.5, 7, 10.5, 16, RED); c.rect(3, 10.5, 16, 12.5, RED); c.ring(7, 5, 2, 1, RED); c.ring(12, 5, 2, 1, RED); pics["present"] = c
    c = obj(); c.line((9.5, 9), (9.5, 18), GREEN); c.disc(9.5, 6, 4, RED); c.arc(9.5, 6, 2, 0, 270, (150, 0, 20, 255), 1); pics["rose"] = c
    c = obj(); c.line((9.5, 18), (9.5, 9), GREEN); c.line((9.5, 9), (13, 7), GREEN); c.disc(14, 9, 3, (130, 60, 60, 255)); pics["wilted_rose"] = c
    c = obj(); c.rect(2, 6, 17, 15, DARK); c.rect(6, 4, 11, 6, DARK); c.disc(9.5, 10.5, 3, GREY); c.disc(9.5, 10.5, 1.6, BLUE); pics["camera"] = c
    c = obj(); c.rect(3, 2, 16, 17, DARK); c.rect(6, 4, 13, 9, GREY); c.rect(6, 10, 13, 15, GREY)
    for y in (3.5, 6.5, 9.5, 12.5, 15.5):
        c.rect(3.5, y, 4.5, y + 1, WHITE); c.rect(14.5, y, 15.5, y + 1, WHITE)
    pics["film"] = c
    c = face(colour=(250, 170, 60, 255), mouth="smile", extra=lambda c: (c.polygon([(2, 1), (6, 3), (3, 7)], (250, 170, 60, 255)), c.polygon([(17, 1), (13, 3), (16, 7)], (250, 170, 60, 255)))); pics["cat"] = c
    c = face(colour=(190, 140, 90, 255), mouth="tongue", extra=lambda c: (c.disc(3, 6, 2.5, BROWN), c.disc(16, 6, 2.5, BROWN))); pics["dog"] = c
    c = obj(); c.line((4, 4), (15, 15), DARK, 3); c.disc(4, 4, 2.6, DARK); c.disc(15, 15, 2.6, DARK); pics["phone"] = c
    c = obj(); c.disc(9.5, 7.5, 5.5, (255, 240, 100, 255)); c.rect(7, 12, 12, 17, GREY); pics["lightbulb"] = c
    c = obj(); c.line((7, 14), (7, 3), DARK); c.line((7, 3), (14, 5), DARK, 2); c.line((14, 5), (14, 12), DARK); c.disc(5.5, 14.5, 2.2, DARK); c.disc(12.5, 12.5, 2.2, DARK); pics["note"] = c
    c = obj(); c.disc(9.5, 9.5, 7, (250, 220, 90, 255)); c.disc(13, 7.5, 6, (0, 0, 0, 0)); pics["moon"] = c
    star = [(9.5 + (7.5 if i % 2 == 0 else 3) * math.cos(math.radians(-90 + 36 * i)),
             9.8 + (7.5 if i % 2 == 0 else 3) * math.sin(math.radians(-90 + 36 * i))) for i in range(10)]
    c = obj(); c.polygon(star, (250, 200, 0, 255)); pics["star"] = c
    c = obj(); c.rect(2, 5, 17, 15, WHITE); c.line((2, 5), (9.5, 11), GREY); c.line((17, 5), (9.5, 11), GREY); c.line((2, 5), (17, 5), GREY, 1); c.line((2, 15), (17, 15), GREY, 1); pics["envelope"] = c
    c = obj(); c.disc(9.5, 9.5, 8, DARK); c.disc(9.5, 9.5, 6.8, WHITE); c.line((9.5, 9.5), (9.5, 4.5), DARK); c.line((9.5, 9.5), (13, 9.5), DARK); pics["clock"] = c
    c = obj(); c.ring(11, 10, 4, 2, BROWN); c.rect(2, 13, 16, 15, (150, 190, 80, 255)); c.line((3, 13), (2, 9), (150, 190, 80, 255)); pics["53_53"] = c
    c = obj(); c.disc(9.5, 10, 6, DARK); c.disc(5, 9, 3, DARK); c.line((7, 15), (7, 18), DARK); c.line((12, 15), (12, 18), DARK); pics["70_70"] = c
    c = obj(); c.disc(9.5, 10, 8, GREY); c.disc(9.5, 10, 5.5, WHITE); pics["55_55"] = c
    c = obj(); c.polygon([(2, 8), (17, 8), (14, 15), (5, 15)], BLUE); c.rect(2, 7, 17, 8.5, WHITE); pics["56_56"] = c
    c = obj(); c.polygon([(2, 3), (17, 3), (9.5, 17)], (240, 190, 80, 255)); c.disc(7, 6, 1.4, RED); c.disc(11.5, 8, 1.4, RED); c.disc(9.5, 12, 1.2, RED); pics["57_57"] = c
    c = obj(); c.disc(9.5, 9.5, 8, DARK); c.disc(9.5, 9.5, 7, WHITE); c.polygon([(9.5, 6), (12.5, 8.5), (11.5, 12), (7.5, 12), (6.5, 8.5)], DARK); pics["58_58"] = c
    c = obj(); c.rect(1, 8, 18, 13, RED); c.polygon([(5, 8), (7, 4), (13, 4), (15, 8)], RED); c.disc(5, 14, 2.2, DARK); c.disc(14, 14, 2.2, DARK); pics["59_59"] = c
    c = obj(); c.line((2, 9.5), (17, 9.5), GREY, 3); c.polygon([(8, 9.5), (12, 9.5), (7, 2)], GREY); c.polygon([(8, 9.5), (12, 9.5), (7, 17)], GREY); c.polygon([(2, 9.5), (4, 9.5), (1, 6)], GREY); pics["60_60"] = c
    c = obj(); c.arc(9.5, 9, 7.5, 180, 360, RED, 3); c.polygon([(2, 9), (17, 9), (9.5, 2)], RED); c.line((9.5, 9), (9.5, 16), DARK); c.arc(8, 16, 1.5, 0, 180, DARK); pics["61_61"] = c
    c = obj(); c.disc(9.5, 18, 7, (230, 200, 120, 255)); c.line((9.5, 12), (11, 4), BROWN, 1.6); c.polygon([(11, 4), (4, 6), (11, 3), (17, 6)], GREEN); pics["62_62"] = c
    c = obj(); c.rect(2, 2, 17, 13, DARK); c.rect(3.5, 3.5, 15.5, 11.5, BLUE); c.rect(7, 13, 12, 15, GREY); c.rect(4, 15, 15, 17, GREY); pics["63_63"] = c
    c = obj(); c.rect(6, 1, 13, 18, DARK); c.rect(7, 3, 12, 10, (150, 200, 240, 255)); pics["64_64"] = c
    c = obj(); c.disc(6, 8, 4, GREY); c.disc(12, 7, 5, GREY); c.rect(4, 8, 16, 11, GREY); c.line((10, 12), (8, 15), (250, 220, 0, 255)); c.line((8, 15), (11, 15), (250, 220, 0, 255)); c.line((11, 15), (9, 18), (250, 220, 0, 255)); pics["66_66"] = c
    c = obj(); c.polygon([(11, 1), (4, 11), (9, 11), (7, 18), (15, 7), (10, 7), (13, 1)], (250, 210, 0, 255)); pics["73_73"] = c
    c = obj(); c.rect(1, 5, 18, 14, GREEN); c.disc(9.5, 9.5, 3, (200, 240, 200, 255)); pics["69_69"] = c
    return pics


def draw_icons():
    """16 by 16 icons of the chat selector and the participant menu."""
    pics = {}

    def base():
        c = Canvas(16)
        return c

    c = base(); c.rect(1, 2, 12, 10, BLUE); c.polygon([(3, 10), (7, 10), (3, 13)], BLUE); c.rect(10, 9, 15, 11, GREEN); c.rect(11.5, 7.5, 13.5, 12.5, GREEN); pics["message_add"] = c
    c = base(); c.disc(8, 8, 7, BLUE); c.rect(7, 7, 9, 12, WHITE); c.disc(8, 4.5, 1.1, WHITE); pics["information"] = c
    c = base(); c.disc(8, 8, 7, RED); c.line((5, 5), (11, 11), WHITE, 2); c.line((11, 5), (5, 11), WHITE, 2); pics["error"] = c

    def cross(c):
        c.line((2, 2), (14, 14), RED, 2)

    def mouse(c):
        c.polygon([(4, 2), (4, 13), (7, 10), (9, 14), (11, 13), (9, 9), (13, 9)], DARK)
    c = base(); mouse(c); cross(c); pics["remotecontrol_not"] = c

    def scroll(c):
        c.rect(3, 2, 12, 13, (240, 225, 170, 255)); c.rect(2, 1, 13, 3, BROWN); c.rect(2, 12, 13, 14, BROWN)
    c = base(); scroll(c); c.rect(9, 9, 15, 15, RED); pics["scroll_stop"] = c
    c = base(); scroll(c); c.rect(11, 8, 13, 15, GREEN); c.rect(8.5, 10.5, 15.5, 12.5, GREEN); pics["scroll_add"] = c

    def lifebuoy(c):
        c.ring(8, 8, 5.5, 3, RED); c.arc(8, 8, 5.5, 30, 60, WHITE, 3); c.arc(8, 8, 5.5, 210, 240, WHITE, 3)
    c = base(); lifebuoy(c); cross(c); pics["support_not"] = c

    def gavel(c):
        c.line((3, 13), (9, 7), BROWN, 2); c.line((7, 3), (13, 9), DARK, 3.5)
    c = base(); gavel(c); cross(c); pics["moderate_not"] = c
    return pics


def main():
    faces = {
        "regular_smile": face(),
        "teeth_smile": face(mouth="open"),
        "omg_smile": face(mouth="o"),
        "tongue_smile": face(mouth="tongue"),
        "wink_smile": face(eyes="wink"),
        "sad_smile": face(mouth="sad"),
        "confused_smile": face(mouth="wavy"),
        "what_smile": face(mouth="flat"),
        "cry_smile": face(mouth="sad", extra=tear),
        "red_smile": face(mouth="flat", extra=blush),
        "shades_smile": face(eyes="shades"),
        "angry_smile": face(eyes="angry", mouth="sad", colour=(240, 110, 60, 255)),
        "angel_smile": face(extra=halo),
        "devil_smile": face(eyes="angry", colour=(200, 60, 160, 255), extra=horns),
        "47_47": face(mouth="zip"),
        "48_48": face(eyes="angry", mouth="teeth"),
        "49_49": face(eyes="glasses", mouth="teeth"),
        "50_50": face(mouth="smirk"),
        "51_51": face(mouth="kiss", extra=lambda c: c.rect(14, 9, 18, 14, WHITE)),
        "52_52": face(eyes="closed", mouth="wavy", colour=(150, 210, 90, 255)),
        "71_71": face(mouth="flat", extra=lambda c: c.arc(15, 3, 2, 180, 90, BLUE, 1.2)),
        "72_72": face(eyes="up", mouth="flat", extra=thought),
        "74_74": face(mouth="smile", extra=hat),
        "75_75": face(eyes="up", mouth="flat"),
        "77_77": face(eyes="closed", mouth="o", extra=zz),
    }
    for name, pic in list(faces.items()) + list(draw_objects().items()) + list(draw_icons().items()):
        pic.save(name)


if __name__ == "__main__":
    main()
