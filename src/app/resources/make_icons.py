#!/usr/bin/env python3
"""Draws the main window's and the annotation tool's icons as small PNG files.

The pictures are our own: a few plain shapes per icon, chosen so that neighbouring buttons can
be told apart. Run from anywhere; it rewrites the PNG files next to it in images/.
"""
import hashlib
import os
import struct
import zlib

SIZE = 32
HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")

MAIN_ICONS = [
    "gears", "error", "window_gear", "mobilephone1", "users3", "hand_stop", "message",
    "scroll_add", "zorbeth-new-logo", "remotecontrol", "mailbox_empty", "lock_open",
    "console_network", "hand_offer", "stop", "scroll_pause", "user1_telephone",
    "user1_telephone_not", "document_certificate", "businessman_add", "monitor_brush2",
    "server_information", "help", "headset", "scroll", "user_headset", "info", "lightbulb_on",
    "window_gear_support", "monitor_support", "scroll_view", "disk_blue", "fit_to_size", "blank",
    "magician", "flag_poland", "flag_usa", "flag_portugal", "loudspeaker", "microphone2_off",
    "navigate_down", "go", "recycle", "movie", "videocamera", "kn4agentred", "kn4agentredapp",
    "media_record_red", "media_record_green",
]

ANNOTATION_ICONS = [
    "text_align_left", "text_align_center", "text_align_right", "text_align_justified",
    "text_bold", "text_italics", "text_underlined", "text", "text_type", "shape_ellipse",
    "shape_ellipse_filled", "shape_rectangle", "shape_rectangle_filled", "highlighter", "pen",
    "pens", "brush", "color_wheel", "selection", "undo", "refresh", "document_new", "folder",
    "garbage", "camera", "monitor_brush", "wrench", "check", "cancel", "graph_edge_1",
    "graph_edge_2", "graph_edge_3", "zorbeth-new-logo2",
]


def colour(name):
    d = hashlib.sha1(name.encode()).digest()
    return (60 + d[0] % 160, 60 + d[1] % 160, 60 + d[2] % 160, 255)


def canvas():
    return [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]


def rect(img, x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(SIZE, y1)):
        for x in range(max(0, x0), min(SIZE, x1)):
            img[y][x] = c


def disc(img, cx, cy, r, c, ring=0):
    for y in range(SIZE):
        for x in range(SIZE):
            d2 = (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2
            if d2 <= r * r and (ring == 0 or d2 >= (r - ring) ** 2):
                img[y][x] = c


def line(img, x0, y0, x1, y1, c, w=2):
    steps = max(abs(x1 - x0), abs(y1 - y0)) * 2 + 1
    for i in range(steps + 1):
        x = x0 + (x1 - x0) * i / steps
        y = y0 + (y1 - y0) * i / steps
        rect(img, int(x - w / 2), int(y - w / 2), int(x + w / 2) + 1, int(y + w / 2) + 1, c)


def draw(name):
    img = canvas()
    c = colour(name)
    white = (255, 255, 255, 255)
    red = (210, 30, 30, 255)
    if name == "blank":
        return img
    if name == "flag_poland":
        rect(img, 2, 8, 30, 16, white)
        rect(img, 2, 16, 30, 24, red)
        return img
    if name == "flag_portugal":
        rect(img, 2, 8, 13, 24, (20, 130, 40, 255))
        rect(img, 13, 8, 30, 24, red)
        disc(img, 13, 16, 4, (240, 200, 20, 255))
        return img
    if name == "flag_usa":
        for i in range(7):
            rect(img, 2, 8 + 2 * i, 30, 9 + 2 * i, red)
            rect(img, 2, 9 + 2 * i, 30, 10 + 2 * i, white)
        rect(img, 2, 8, 14, 16, (30, 40, 120, 255))
        return img
    if name.startswith("kn4agentred"):
        disc(img, 16, 16, 14, red)
        if name.endswith("app"):
            rect(img, 10, 10, 22, 22, white)
        return img
    if name.startswith("zorbeth-new-logo"):
        disc(img, 16, 16, 14, (30, 90, 200, 255))
        line(img, 9, 10, 23, 10, white)
        line(img, 23, 10, 9, 22, white)
        line(img, 9, 22, 23, 22, white)
        return img
    if name == "navigate_down":
        for y in range(8, 24):
            half = (24 - y) * 10 // 16
            rect(img, 16 - half, y, 16 + half + 1, y + 1, c)
        return img
    if name == "go":
        for x in range(8, 24):
            half = (24 - x) * 10 // 16
            rect(img, x, 16 - half, x + 1, 16 + half + 1, (30, 160, 60, 255))
        return img
    if name in ("error", "stop", "cancel"):
        disc(img, 16, 16, 13, red)
        line(img, 10, 10, 22, 22, white, 3)
        line(img, 22, 10, 10, 22, white, 3)
        return img
    if name.startswith("media_record_"):
        # The recorder's record button blinks between these two lights while it records.
        light = red if name.endswith("red") else (30, 170, 60, 255)
        disc(img, 16, 16, 11, (60, 60, 60, 255))
        disc(img, 16, 16, 9, light)
        return img
    if name == "check":
        line(img, 7, 16, 13, 23, (30, 160, 60, 255), 3)
        line(img, 13, 23, 25, 8, (30, 160, 60, 255), 3)
        return img
    # Everything else: a frame in the icon's colour with a glyph chosen from its name.
    rect(img, 3, 3, 29, 29, c)
    rect(img, 5, 5, 27, 27, (250, 250, 250, 255))
    glyph = int(hashlib.md5(name.encode()).hexdigest(), 16) % 5
    if "not" in name or "off" in name:
        line(img, 6, 26, 26, 6, red, 2)
    if glyph == 0:
        disc(img, 16, 16, 8, c)
    elif glyph == 1:
        rect(img, 10, 10, 22, 22, c)
    elif glyph == 2:
        for y in range(9, 24, 4):
            rect(img, 8, y, 24, y + 2, c)
    elif glyph == 3:
        line(img, 8, 24, 24, 8, c, 3)
    else:
        disc(img, 16, 16, 9, c, ring=3)
    return img


def png(img):
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in img)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def file_name(name):
    # The send button's picture carries an upper-case suffix in the form.
    return name + (".PNG" if name == "go" else ".png")


def main():
    os.makedirs(HERE, exist_ok=True)
    for name in MAIN_ICONS + ANNOTATION_ICONS:
        with open(os.path.join(HERE, file_name(name)), "wb") as f:
            f.write(png(draw(name)))
    for qrc, names in (("mainwindow.qrc", MAIN_ICONS), ("annotationicons.qrc", ANNOTATION_ICONS)):
        lines = ['<!DOCTYPE RCC><RCC version="1.0">', '<qresource prefix="/Images/Resources">']
        for name in names:
            lines.append('    <file alias="%s">resources/images/%s</file>' % (file_name(name), file_name(name)))
        lines += ["</qresource>", "</RCC>", ""]
        with open(os.path.join(os.path.dirname(HERE), "..", qrc), "w") as f:
            f.write("\n".join(lines))


if __name__ == "__main__":
    main()
