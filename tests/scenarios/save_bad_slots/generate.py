#!/usr/bin/env python3
"""Draws the pictures of this scenario into OUT/image/ as PNG files."""
import os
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
