#!/usr/bin/env python3
"""Draws the background of this scenario into OUT/image/ as a PNG file, and a file that only
pretends to be a font."""
import os
import sys

from png_writer import write_png  # tools/, put on the path by pack_game.py

out = os.path.join(sys.argv[1], "image")
os.makedirs(out, exist_ok=True)
write_png(os.path.join(out, "bg.png"), 320, 240,
          lambda x, y: (40 + x // 8, 70, 100 + y // 4, 255))
write_png(os.path.join(out, "card.png"), 120, 40, lambda x, y: (230, 230, 200, 255))
