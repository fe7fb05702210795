#!/usr/bin/env python3
"""Draws this scenario's button picture into OUT/image/: an opaque 40 x 20 box."""
import os
import sys

from png_writer import write_png  # tools/, put on the path by pack_game.py

out = os.path.join(sys.argv[1], "image")
os.makedirs(out, exist_ok=True)
write_png(os.path.join(out, "box.png"), 40, 20, lambda x, y: (90, 120, 200, 255))
