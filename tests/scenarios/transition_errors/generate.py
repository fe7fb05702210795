#!/usr/bin/env python3
"""Draws this scenario's pictures into OUT/image/: two scenes, and a rule picture of half the
stage size (a ramp from black at the left to white at the right) that the rule transition
stretches to the stage."""
import os
import sys

from png_writer import write_png  # tools/, put on the path by pack_game.py

out = os.path.join(sys.argv[1], "image")
os.makedirs(out, exist_ok=True)
write_png(os.path.join(out, "night.png"), 160, 120, lambda x, y: (20, 30, 90, 255))
write_png(os.path.join(out, "day.png"), 160, 120, lambda x, y: (240, 220, 80, 255))
write_png(os.path.join(out, "ramp.png"), 80, 60, lambda x, y: (x * 255 // 79,) * 3 + (255,))
