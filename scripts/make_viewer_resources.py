#!/usr/bin/env python3
"""Draws the remote-screen window's pictures (cursor marks, logo, navigation arrows, media icons)
as small PNG files under src/viewer/resources/. Standard library only, so it runs anywhere the
build runs; the PNGs are committed, this script only needs re-running when a picture changes.

Usage: python3 scripts/make_viewer_resources.py [output-folder]
"""

import math
import os
import struct
import sys
import zlib


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def polygon(self, pts, c):
        """Fills a polygon, sampling each pixel at its centre (even-odd rule)."""
        for y in range(self.h):
            for x in range(self.w):
                if inside(pts, x + 0.5, y + 0.5):
                    self.put(x, y, c)

    def outline(self, pts, c, width=1.0):
        n = len(pts)
        for i in range(n):
            self.line(pts[i], pts[(i + 1) % n], c, width)

    def line(self, a, b, c, width=1.0):
        for y in range(self.h):
            for x in range(self.w):
                if seg_dist(a, b, (x + 0.5, y + 0.5)) <= width / 2.0:
                    self.put(x, y, c)

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.put(x, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def png(self):
        raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in row) for row in self.px)

        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def inside(pts, x, y):
    result = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def seg_dist(a, b, p):
    ax, ay = a
    bx, by = b
    px, py = p
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length))
    qx, qy = ax + t * dx, ay + t * dy
    return math.hypot(px - qx, py - qy)


BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
GREEN = (30, 160, 60, 255)
DARK_GREEN = (10, 90, 30, 255)
GREY = (60, 60, 70, 255)
BLUE = (40, 90, 200, 255)
RED = (210, 40, 40, 255)


def shift(pts, dx, dy):
    return [(x + dx, y + dy) for x, y in pts]


# Cursor marks: 32 x 32, the hot spot at (12, 12) because the window places the mark's corner
# 12 pixels above and left of the presenter's cursor position.
def cursor(n):
    c = Canvas(32, 32)
    hx, hy = 12, 12
    if n == 0 or n > 12:  # arrow (and spare shapes drawn as arrows with a numbered tail)
        arrow = shift([(0, 0), (0, 15), (4, 11), (7, 17), (9, 16), (6, 10), (11, 10)], hx, hy)
        c.polygon(arrow, WHITE)
        c.outline(arrow, BLACK, 1.2)
        if n > 12:
            c.rect(26, 26, 26 + (n - 12), 30, BLUE)
    elif n == 1:  # I-beam
        c.rect(hx - 1, hy - 8, hx + 2, hy + 9, BLACK)
        c.rect(hx - 4, hy - 9, hx + 5, hy - 7, BLACK)
        c.rect(hx - 4, hy + 8, hx + 5, hy + 10, BLACK)
    elif n == 2:  # wait: hourglass
        glass = [(hx - 7, hy - 9), (hx + 7, hy - 9), (hx, hy), (hx + 7, hy + 9), (hx - 7, hy + 9), (hx, hy)]
        c.polygon(glass, WHITE)
        c.outline(glass, BLACK, 1.2)
    elif n == 3:  # cross
        c.rect(hx - 10, hy, hx + 11, hy + 1, BLACK)
        c.rect(hx, hy - 10, hx + 1, hy + 11, BLACK)
    elif n == 4:  # up arrow
        up = [(hx, hy - 10), (hx + 6, hy - 3), (hx + 2, hy - 3), (hx + 2, hy + 10), (hx - 2, hy + 10), (hx - 2, hy - 3), (hx - 6, hy - 3)]
        c.polygon(up, WHITE)
        c.outline(up, BLACK, 1.2)
    elif n in (5, 6, 7, 8):  # size diagonals, horizontal, vertical
        angle = {5: 45, 6: -45, 7: 0, 8: 90}[n]
        a = math.radians(angle)
        dx, dy = math.cos(a) * 10, math.sin(a) * 10
        c.line((hx - dx, hy - dy), (hx + dx, hy + dy), BLACK, 2.5)
        for s in (1, -1):
            tip = (hx + s * dx, hy + s * dy)
            for t in (0.6, -0.6):
                back = (tip[0] - s * (math.cos(a + t) * 5), tip[1] - s * (math.sin(a + t) * 5))
                c.line(tip, back, BLACK, 2.0)
    elif n == 9:  # size all
        for angle in (0, 90):
            a = math.radians(angle)
            dx, dy = math.cos(a) * 10, math.sin(a) * 10
            c.line((hx - dx, hy - dy), (hx + dx, hy + dy), BLACK, 2.0)
    elif n == 10:  # forbidden
        c.disc(hx + 0.5, hy + 0.5, 9, RED)
        c.disc(hx + 0.5, hy + 0.5, 6.5, (0, 0, 0, 0))
        c.line((hx - 5, hy - 5), (hx + 6, hy + 6), RED, 2.5)
    elif n == 11:  # hand
        c.rect(hx - 1, hy, hx + 3, hy + 8, WHITE)
        c.rect(hx - 4, hy + 6, hx + 8, hy + 16, WHITE)
        c.outline([(hx - 1, hy), (hx + 3, hy), (hx + 3, hy + 6), (hx + 8, hy + 6), (hx + 8, hy + 16), (hx - 4, hy + 16), (hx - 4, hy + 6), (hx - 1, hy + 6)], BLACK, 1.2)
    elif n == 12:  # help: arrow with a question dot
        arrow = shift([(0, 0), (0, 15), (4, 11), (7, 17), (9, 16), (6, 10), (11, 10)], hx, hy)
        c.polygon(arrow, WHITE)
        c.outline(arrow, BLACK, 1.2)
        c.disc(hx + 15, hy + 4, 3, BLUE)
    return c


def logo():
    c = Canvas(32, 32)
    c.disc(16, 16, 15, BLUE)
    z = [(9, 9), (23, 9), (23, 12), (13, 21), (23, 21), (23, 24), (9, 24), (9, 21), (19, 12), (9, 12)]
    c.polygon(z, WHITE)
    return c


def rotate(pts, angle, cx, cy):
    a = math.radians(angle)
    ca, sa = math.cos(a), math.sin(a)
    return [(cx + (x - cx) * ca - (y - cy) * sa, cy + (x - cx) * sa + (y - cy) * ca) for x, y in pts]


# Navigation arrows, 48 x 48, the tip on the image's edge where the window puts the hot spot.
def nav(angle):
    c = Canvas(48, 48)
    # pointing up, tip at (24, 0)
    up = [(24, 0), (44, 20), (31, 20), (31, 46), (17, 46), (17, 20), (4, 20)]
    if angle % 90 == 0:
        pts = rotate(up, angle, 24, 24)
    else:
        # diagonal arrows: tip at a corner
        diag = [(0, 0), (26, 0), (18, 8), (46, 36), (36, 46), (8, 18), (0, 26)]
        pts = rotate(diag, angle + 45, 24, 24)
    c.polygon(pts, GREEN)
    c.outline(pts, DARK_GREEN, 1.5)
    return c


def media(kind, colour=GREY):
    c = Canvas(16, 16)
    if kind == "play":
        c.polygon([(4, 2), (13, 8), (4, 14)], colour)
    elif kind == "pause":
        c.rect(4, 3, 7, 13, colour)
        c.rect(9, 3, 12, 13, colour)
    elif kind == "stop":
        c.rect(3, 3, 13, 13, colour)
    elif kind == "beginning":
        c.rect(2, 3, 4, 13, colour)
        c.polygon([(13, 2), (4, 8), (13, 14)], colour)
    elif kind == "end":
        c.rect(12, 3, 14, 13, colour)
        c.polygon([(3, 2), (12, 8), (3, 14)], colour)
    elif kind == "step_back":
        c.polygon([(8, 3), (2, 8), (8, 13)], colour)
        c.polygon([(14, 3), (8, 8), (14, 13)], colour)
    elif kind == "step_forward":
        c.polygon([(2, 3), (8, 8), (2, 13)], colour)
        c.polygon([(8, 3), (14, 8), (8, 13)], colour)
    elif kind == "window_view":
        c.outline([(1, 2), (14, 2), (14, 13), (1, 13)], colour, 1.2)
        c.rect(1, 2, 15, 5, colour)
    elif kind == "fit_to_size":
        c.outline([(1, 1), (14, 1), (14, 14), (1, 14)], colour, 1.2)
        c.rect(5, 5, 11, 11, BLUE)
    return c


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src", "viewer", "resources")
    os.makedirs(out, exist_ok=True)
    files = {}
    for n in range(17):
        files["c%d.png" % n] = cursor(n)
    files["zorbeth-new-logo.png"] = logo()
    directions = {"up": 0, "up_right": 45, "right": 90, "down_right": 135, "down": 180,
                  "down_left": 225, "left": 270, "up_left": 315}
    for name, angle in directions.items():
        files["nav_%s_green.png" % name] = nav(angle)
    for kind in ("beginning", "step_back", "play", "stop", "step_forward", "end", "pause"):
        files["media_%s.png" % kind] = media(kind)
    files["media_play_green.png"] = media("play", GREEN)
    files["window_view.png"] = media("window_view")
    files["fit_to_size.png"] = media("fit_to_size")
    for name, canvas in sorted(files.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(canvas.png())


if __name__ == "__main__":
    main()
