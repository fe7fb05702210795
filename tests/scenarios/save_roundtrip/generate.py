#!/usr/bin/env python3
"""Draws the pictures of this scenario into OUT/image/ as PNG files."""
import math
import os
import struct
import sys

from png_writer import write_png  # tools/, put on the path by pack_game.py

out = os.path.join(sys.argv[1], "image")
os.makedirs(out, exist_ok=True)
write_png(os.path.join(out, "bg.png"), 320, 240,
          lambda x, y: (20 + x // 4, 30 + y // 4, 60, 255))
write_png(os.path.join(out, "red.png"), 20, 20, lambda x, y: (230, 40, 40, 255))
write_png(os.path.join(out, "bar.png"), 60, 10, lambda x, y: (40, 220, 60, 255))
write_png(os.path.join(out, "cells.png"), 40, 10,
          lambda x, y: (240, 220, 40, 255) if x < 10 else (40, 200, 240, 255))

# A second of a low hum, the scene's looping sound (16-bit mono PCM WAV).
rate = 22050
data = b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 110 * i / rate)))
                for i in range(rate))
sound = os.path.join(sys.argv[1], "sound")
os.makedirs(sound, exist_ok=True)
with open(os.path.join(sound, "hum.wav"), "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) +
            b"data" + struct.pack("<I", len(data)) + data)
