#!/usr/bin/env python3
"""Draws the pictures of this scenario into OUT/image/ as PNG files: two bases, a differential
image naming one of them, and an arrow whose orientation shows flips."""
import os
import struct
import sys
import zlib


def write_png(path, width, height, pixel, layer=None):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, body):
        data = kind + body
        return struct.pack(">I", len(body)) + data + struct.pack(">I", zlib.crc32(data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    if layer:  # (base name, left, top, mode)
        for key, value in zip(("Name", "Left", "Top", "Mode"),
                              (layer[0], "%X" % layer[1], "%X" % layer[2], "%d" % layer[3])):
            png += chunk(b"tEXt", key.encode() + b"\0" + value.encode())
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def arrow(x, y):
    """40 x 30: a red shaft pointing right into a yellow head, on green."""
    if x >= 26 and abs(y - 15) <= (39 - x):
        return (250, 220, 40, 255)
    if 8 <= y <= 21 and x < 26:
        return (220, 40, 40, 255)
    return (40, 160, 60, 255)


out = os.path.join(sys.argv[1], "image")
os.makedirs(out, exist_ok=True)
write_png(os.path.join(out, "bg.png"), 320, 240, lambda x, y: (20, 30, 60, 255))
write_png(os.path.join(out, "day.png"), 60, 40, lambda x, y: (120, 180, 240, 255))
write_png(os.path.join(out, "night.png"), 60, 40, lambda x, y: (30, 30, 90, 255))
# A 20 x 10 white patch with a black middle, drawn onto day.png at (30, 20).
write_png(os.path.join(out, "patch.png"), 20, 10,
          lambda x, y: (0, 0, 0, 255) if 5 <= x < 15 else (250, 250, 250, 255),
          ("day.png", 30, 20, 0))
write_png(os.path.join(out, "arrow.png"), 40, 30, arrow)
