#!/usr/bin/env python3
"""Draws the window test's stage picture into OUT/image/: a 320 x 240 green field with a
4-pixel magenta border, so a screenshot shows where the picture lies and how large it is."""
import os
import sys

from png_writer import write_png  # tools/, put on the path by pack_game.py

out = os.path.join(sys.argv[1], "image")
os.makedirs(out, exist_ok=True)
write_png(os.path.join(out, "frame.png"), 320, 240,
          lambda x, y: (255, 0, 255, 255) if x < 4 or y < 4 or x >= 316 or y >= 236
          else (0, 200, 0, 255))
