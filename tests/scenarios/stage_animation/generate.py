#!/usr/bin/env python3
"""Draws the pictures of this scenario into OUT/image/ as PNG files."""
import os
import struct
import sys
import zlib


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, body):
        data = kind + body
        return struct.pack(">I", len(body)) + data + struct.pack(">I", zlib.crc32(data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


out = os.path.join(sys.argv[1], "image")
os.makedirs(out, exist_ok=True)
write_png(os.path.join(out, "bg.png"), 320, 240, lambda x, y: (20, 30, 60, 255))
write_png(os.path.join(out, "red.png"), 20, 20, lambda x, y: (230, 40, 40, 255))
write_png(os.path.join(out, "bar.png"), 60, 10, lambda x, y: (40, 220, 60, 255))
write_png(os.path.join(out, "cells.png"), 40, 10,
          lambda x, y: (240, 220, 40, 255) if x < 10 else (40, 200, 240, 255))
write_png(os.path.join(out, "white.png"), 60, 40, lambda x, y: (250, 250, 250, 255))
write_png(os.path.join(out, "rule.png"), 60, 40,
          lambda x, y: (x * 255 // 59, x * 255 // 59, x * 255 // 59, 255))
