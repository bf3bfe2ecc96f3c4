#!/usr/bin/env python3
"""A minimal RFB 3.8 client for the end-to-end sharing bench (bench/bench_e2e.cpp).

Connects to a VNC server on 127.0.0.1, takes security type None, asks for 32-bit true colour
and the encodings Tight, ZRLE, CopyRect and Raw with the pseudo-encodings JPEG quality level
(--quality, 8 unless told), compress level 2, LastRect and DesktopSize, then keeps one incremental
FramebufferUpdateRequest for the whole screen outstanding, sending the next one as soon as an
update is complete (as a plain viewer does).

It walks every rectangle far enough to know where it ends (Tight: fill, JPEG and basic
compression with its filters; ZRLE: its length prefix; Raw; CopyRect) but does NOT decode
pixels: Tight's zlib streams and JPEG data are counted, not inflated.

Output, one line per completed FramebufferUpdate, on stdout:
    FBU <start_ns> <end_ns> <bytes_received_so_far> <covers_marker 0|1>
with CLOCK_MONOTONIC times (the bench's clock), start being when the update's header was read.
"READY" follows the first, full update. With --dump DIR, the JPEG rectangles of every update
that covers the marker go to DIR/fbu-<n>.bin (n counts updates from 0; per rectangle
">HHHHI" x, y, w, h, length, then the JPEG data) so the bench can decode them. covers_marker is 1 when a rectangle intersects the
marker square (0,0)-(64,64) that the bench repaints with every change.

Standard library only. Usage: rfb_client.py --port N [--host 127.0.0.1] [--seconds 600]
"""

import argparse
import os
import socket
import struct
import sys
import time

MARKER = 64

ENC_RAW = 0
ENC_COPYRECT = 1
ENC_TIGHT = 7
ENC_ZRLE = 16
PSEUDO_COMPRESS_2 = -256 + 2
PSEUDO_LASTRECT = -224
PSEUDO_DESKTOPSIZE = -223


class ProtocolError(Exception):
    pass


class Reader:
    """Buffered socket reads that count every byte received."""

    def __init__(self, sock):
        self.sock = sock
        self.buf = bytearray()
        self.pos = 0
        self.total = 0

    def _fill(self, need):
        while len(self.buf) - self.pos < need:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise ProtocolError("connection closed")
            self.total += len(chunk)
            if self.pos > (1 << 20):
                del self.buf[: self.pos]
                self.pos = 0
            self.buf += chunk

    def read(self, n):
        self._fill(n)
        out = bytes(self.buf[self.pos : self.pos + n])
        self.pos += n
        return out

    def skip(self, n):
        # Large skips are consumed chunk by chunk so the buffer stays bounded.
        while n > 0:
            avail = len(self.buf) - self.pos
            if avail == 0:
                self._fill(1)
                avail = len(self.buf) - self.pos
            step = min(n, avail)
            self.pos += step
            n -= step

    def u8(self):
        return self.read(1)[0]

    def u16(self):
        return struct.unpack(">H", self.read(2))[0]

    def u32(self):
        return struct.unpack(">I", self.read(4))[0]

    def s32(self):
        return struct.unpack(">i", self.read(4))[0]


tight_kinds = {}


def compact_length(r):
    b = r.u8()
    n = b & 0x7F
    if b & 0x80:
        b = r.u8()
        n |= (b & 0x7F) << 7
        if b & 0x80:
            n |= r.u8() << 14
    return n


def skip_tight(r, w, h, bpp_bytes, jpegs=None, x=0, y=0):
    # TPIXEL is 3 bytes for 32-bit true colour at depth 24 with 8-bit channels.
    tpixel = 3 if bpp_bytes == 4 else bpp_bytes
    ctl = r.u8()
    comp = ctl >> 4
    kind = "fill" if comp == 8 else "jpeg" if comp == 9 else "basic"
    tight_kinds[kind] = tight_kinds.get(kind, 0) + 1
    if comp == 0x08:  # fill
        r.skip(tpixel)
        return
    if comp == 0x09:  # JPEG
        n = compact_length(r)
        if jpegs is None:
            r.skip(n)
        else:
            jpegs.append((x, y, w, h, r.read(n)))
        return
    if comp > 0x09:
        raise ProtocolError("bad Tight control byte 0x%02x" % ctl)
    filter_id = r.u8() if comp & 0x04 else 0
    if filter_id == 1:  # palette
        colours = r.u8() + 1
        r.skip(colours * tpixel)
        row = (w + 7) // 8 if colours <= 2 else w
    elif filter_id in (0, 2):  # copy, gradient
        row = w * tpixel
    else:
        raise ProtocolError("bad Tight filter %d" % filter_id)
    size = row * h
    if size < 12:
        r.skip(size)
    else:
        r.skip(compact_length(r))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--seconds", type=float, default=600.0)
    ap.add_argument("--quality", type=int, default=8, help="JPEG quality level 0..9 (pseudo-encoding -32+N)")
    ap.add_argument("--dump", help="folder for the JPEG rectangles of updates that cover the marker")
    ap.add_argument("--verbose", action="store_true", help="rectangle counts by encoding on stderr")
    args = ap.parse_args()

    deadline = time.monotonic() + args.seconds
    sock = None
    for _ in range(100):  # the server may still be starting
        try:
            sock = socket.create_connection((args.host, args.port), timeout=5)
            break
        except OSError:
            time.sleep(0.1)
    if sock is None:
        print("cannot connect", file=sys.stderr)
        return 2
    sock.settimeout(30)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    r = Reader(sock)

    version = r.read(12)
    if not version.startswith(b"RFB "):
        raise ProtocolError("not an RFB server: %r" % version)
    sock.sendall(b"RFB 003.008\n")
    count = r.u8()
    if count == 0:
        raise ProtocolError("server refused: %r" % r.read(r.u32()))
    types = r.read(count)
    if 1 not in types:
        raise ProtocolError("security type None not offered: %r" % list(types))
    sock.sendall(b"\x01")
    if r.u32() != 0:
        raise ProtocolError("security failed")
    sock.sendall(b"\x01")  # shared
    width, height = r.u16(), r.u16()
    r.read(16)
    r.read(r.u32())

    # 32 bpp, depth 24, little endian, true colour, 8 bits per channel at 16/8/0.
    sock.sendall(struct.pack(">BxxxBBBBHHHBBBxxx", 0, 32, 24, 0, 1, 255, 255, 255, 16, 8, 0))
    encodings = [ENC_TIGHT, ENC_ZRLE, ENC_COPYRECT, ENC_RAW, -32 + max(0, min(9, args.quality)), PSEUDO_COMPRESS_2, PSEUDO_LASTRECT,
                 PSEUDO_DESKTOPSIZE]
    sock.sendall(struct.pack(">BxH", 2, len(encodings)) + b"".join(struct.pack(">i", e) for e in encodings))

    def request(incremental):
        sock.sendall(struct.pack(">BBHHHH", 3, incremental, 0, 0, width, height))

    request(0)
    first = True
    stats = {}
    seq = 0
    last_total = 0
    while time.monotonic() < deadline:
        kind = r.u8()
        if kind == 0:
            start = time.monotonic_ns()
            r.u8()
            nrects = r.u16()
            covers = 0
            jpegs = [] if args.dump else None
            i = 0
            while nrects == 0xFFFF or i < nrects:
                i += 1
                x, y, w, h = r.u16(), r.u16(), r.u16(), r.u16()
                enc = r.s32()
                if enc == PSEUDO_LASTRECT:
                    break
                if enc == PSEUDO_DESKTOPSIZE:
                    width, height = w, h
                    continue
                if x < MARKER and y < MARKER and w > 0 and h > 0:
                    covers = 1
                stats[enc] = stats.get(enc, 0) + 1
                if enc == ENC_RAW:
                    r.skip(w * h * 4)
                elif enc == ENC_COPYRECT:
                    r.skip(4)
                elif enc == ENC_TIGHT:
                    skip_tight(r, w, h, 4, jpegs, x, y)
                elif enc == ENC_ZRLE:
                    r.skip(r.u32())
                else:
                    raise ProtocolError("unexpected encoding %d" % enc)
            end = time.monotonic_ns()
            request(1)
            print("FBU %d %d %d %d" % (start, end, r.total, covers), flush=True)
            if args.dump and covers:
                # The update's JPEG rectangles, for the bench's picture-quality check.
                with open(os.path.join(args.dump, "fbu-%d.bin" % seq), "wb") as f:
                    for (jx, jy, jw, jh, data) in jpegs:
                        f.write(struct.pack(">HHHHI", jx, jy, jw, jh, len(data)))
                        f.write(data)
            seq += 1
            if args.verbose:
                print("FBU %d covers %d: %d bytes, rects by encoding so far %s, Tight kinds so far %s"
                      % (seq - 1, covers, r.total - last_total, stats, tight_kinds), file=sys.stderr, flush=True)
            last_total = r.total
            if first:
                first = False
                print("READY", flush=True)
        elif kind == 1:  # SetColourMapEntries
            r.u8()
            r.u16()
            r.skip(r.u16() * 6)
        elif kind == 2:  # Bell
            pass
        elif kind == 3:  # ServerCutText
            r.skip(3)
            r.skip(r.u32())
        else:
            raise ProtocolError("unexpected server message %d" % kind)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (ProtocolError, OSError) as e:
        print("rfb_client: %s" % e, file=sys.stderr)
        sys.exit(1)
