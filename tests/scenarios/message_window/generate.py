#!/usr/bin/env python3
"""Draws the background of this scenario into OUT/image/: a dark blue field with a lighter
band where the message window sits."""
import os
import sys

from png_writer import write_png  # tools/, put on the path by pack_game.py

out = os.path.join(sys.argv[1], "image")
os.makedirs(out, exist_ok=True)
write_png(os.path.join(out, "bg.png"), 320, 240,
          lambda x, y: (40, 50, 90, 255) if y >= 120 else (20, 30, 60, 255))
