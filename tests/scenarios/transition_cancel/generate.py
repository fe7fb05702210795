#!/usr/bin/env python3
"""Draws this scenario's two scenes into OUT/image/: a dark blue night and a yellow day."""
import os
import sys

from png_writer import write_png  # tools/, put on the path by pack_game.py

out = os.path.join(sys.argv[1], "image")
os.makedirs(out, exist_ok=True)
write_png(os.path.join(out, "night.png"), 160, 120, lambda x, y: (20, 30, 90, 255))
write_png(os.path.join(out, "day.png"), 160, 120, lambda x, y: (240, 220, 80, 255))
