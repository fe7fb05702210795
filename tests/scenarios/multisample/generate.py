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
write_png(os.path.join(out, "bg.png"), 160, 90, lambda x, y: (10, 20, 40, 255))
write_png(os.path.join(out, "square.png"), 40, 40, lambda x, y: (250, 240, 200, 255))
