#!/usr/bin/env python3
"""Draws the busy icon of the check dialog: twelve rounded spokes around the centre, fading
along the turning direction, on a transparent 64 x 60 canvas (the @2x picture of a 32 x 30
icon). Plain Python, so it runs anywhere: writes loading@2x.png beside this script."""

import math
import os
import struct
import zlib

WIDTH, HEIGHT = 64, 60
SPOKES = 12
INNER, OUTER, THICKNESS = 13.0, 26.0, 5.2
COLOUR = (0xB7, 0xAB, 0xFF)
SAMPLES = 4  # per axis, for anti-aliased edges


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    cx, cy = ax + t * dx, ay + t * dy
    return math.hypot(px - cx, py - cy)


def spokes():
    cx, cy = WIDTH / 2.0, HEIGHT / 2.0
    result = []
    for i in range(SPOKES):
        angle = 2.0 * math.pi * i / SPOKES - math.pi / 2.0
        # The leading spoke is opaque and the ones behind it fade, so a clockwise turn of the
        # picture reads as motion.
        alpha = 1.0 - 0.8 * ((SPOKES - i) % SPOKES) / (SPOKES - 1)
        result.append((cx + INNER * math.cos(angle), cy + INNER * math.sin(angle),
                       cx + OUTER * math.cos(angle), cy + OUTER * math.sin(angle), alpha))
    return result


def render():
    bars = spokes()
    rows = []
    for y in range(HEIGHT):
        row = bytearray([0])  # PNG filter type: none
        for x in range(WIDTH):
            coverage = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    px = x + (sx + 0.5) / SAMPLES
                    py = y + (sy + 0.5) / SAMPLES
                    best = 0.0
                    for ax, ay, bx, by, alpha in bars:
                        if segment_distance(px, py, ax, ay, bx, by) <= THICKNESS / 2.0:
                            best = max(best, alpha)
                    coverage += best
            a = round(255 * coverage / (SAMPLES * SAMPLES))
            row += bytes((COLOUR[0], COLOUR[1], COLOUR[2], a)) if a else bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(render(), 9)) \
        + chunk(b"IEND", b"")
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "loading@2x.png")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
