#!/usr/bin/env python3
"""Draws this scenario's buttons into OUT/image/: a plain opaque 40 x 20 button, and one of the
same size whose left half is opaque (alpha 255) and right half faint (alpha 100), so an alpha
threshold of 128 splits it between x = 19 and x = 20."""
import os
import sys

from png_writer import write_png  # tools/, put on the path by pack_game.py

out = os.path.join(sys.argv[1], "image")
os.makedirs(out, exist_ok=True)
write_png(os.path.join(out, "bg.png"), 320, 240, lambda x, y: (20, 30, 60, 255))
write_png(os.path.join(out, "solid.png"), 40, 20, lambda x, y: (200, 60, 60, 255))
write_png(os.path.join(out, "half.png"), 40, 20,
          lambda x, y: (60, 200, 60, 255) if x < 20 else (60, 200, 60, 100))
write_png(os.path.join(out, "hover.png"), 40, 20, lambda x, y: (250, 250, 120, 255))
