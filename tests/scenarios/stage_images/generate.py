#!/usr/bin/env python3
"""Draws the pictures of this scenario into OUT/image/ as PNG files: two bases, a differential
image naming one of them, and an arrow whose orientation shows flips."""
import os
import sys

from png_writer import write_png  # tools/, put on the path by pack_game.py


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
