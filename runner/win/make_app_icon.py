#!/usr/bin/env python3
"""Draws the program icon (a rounded purple square with a white "M") and writes
app_icon.ico with 32-bit PNG images of 256, 128, 64, 48, 32 and 16 pixels.

Usage: python3 make_app_icon.py [output.ico]   (default: app_icon.ico beside this file)
       python3 make_app_icon.py --png output.png   (the 256-pixel image alone, for the
                                                    window icon on other systems)
Pure standard library, deterministic output.
"""
import os
import struct
import sys
import zlib

SIZES = (256, 128, 64, 48, 32, 16)
SAMPLES = 4  # per axis, for anti-aliasing
TOP = (0x8A, 0x5C, 0xF6)
BOTTOM = (0x5B, 0x2D, 0xB8)

# The letter, in unit coordinates (y down), filled with the even-odd rule.
LETTER = [
    (0.25, 0.73), (0.25, 0.27), (0.35, 0.27), (0.50, 0.49), (0.65, 0.27),
    (0.75, 0.27), (0.75, 0.73), (0.665, 0.73), (0.665, 0.42), (0.50, 0.65),
    (0.335, 0.42), (0.335, 0.73),
]
MARGIN = 0.03
RADIUS = 0.2


def in_rounded_square(x, y):
    lo, hi = MARGIN + RADIUS, 1.0 - MARGIN - RADIUS
    if not (MARGIN <= x <= 1.0 - MARGIN and MARGIN <= y <= 1.0 - MARGIN):
        return False
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2


def in_letter(x, y):
    inside = False
    n = len(LETTER)
    for i in range(n):
        x1, y1 = LETTER[i]
        x2, y2 = LETTER[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def render(size):
    rows = []
    total = SAMPLES * SAMPLES
    for py in range(size):
        row = bytearray([0])  # PNG filter: none
        t = (py + 0.5) / size
        base = [TOP[c] + (BOTTOM[c] - TOP[c]) * t for c in range(3)]
        for px in range(size):
            shape = letter = 0
            for sy in range(SAMPLES):
                y = (py + (sy + 0.5) / SAMPLES) / size
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    if in_rounded_square(x, y):
                        shape += 1
                        if in_letter(x, y):
                            letter += 1
            if shape == 0:
                row += b"\0\0\0\0"
                continue
            white = letter / shape
            row += bytes(round(base[c] + (255 - base[c]) * white) for c in range(3))
            row.append(round(255 * shape / total))
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--png":
        with open(sys.argv[2], "wb") as f:
            f.write(png(256, render(256)))
        return
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "app_icon.ico")
    images = [png(s, render(s)) for s in SIZES]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        dim = 0 if size == 256 else size
        data += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    data += b"".join(images)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
