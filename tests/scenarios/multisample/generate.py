#!/usr/bin/env python3
"""Draws the pictures of this scenario into OUT/image/ as PNG files."""
import os
import sys

from png_writer import write_png  # tools/, put on the path by pack_game.py


out = os.path.join(sys.argv[1], "image")
os.makedirs(out, exist_ok=True)
write_png(os.path.join(out, "bg.png"), 160, 90, lambda x, y: (10, 20, 40, 255))
write_png(os.path.join(out, "square.png"), 40, 40, lambda x, y: (250, 240, 200, 255))
