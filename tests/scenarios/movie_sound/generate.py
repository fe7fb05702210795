#!/usr/bin/env python3
"""Writes beep.mjpg into OUT: two 8 x 8 frames, 200 ms, and an embedded sound of 20 ms of a
constant 1000 at 44.1 kHz, mono."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "tools"))
import movie_files as m  # noqa: E402

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
frames = [m.jpeg(8, 8, lambda x, y: (255, 255, 255), quality=50)] * 2
with open(os.path.join(out, "beep.mjpg"), "wb") as f:
    f.write(m.mjpg(frames, 8, 8, 200, sound=m.wav([1000] * 882)))
