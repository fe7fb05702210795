#!/usr/bin/env python3
"""Writes the movies into OUT: ten 32 x 24 frames of distinct colours at 10 frames per second,
as an own Motion-JPEG file with an embedded sound and as an AVI. (arc/clip.thor beside this
file is a 16 x 16 Theora movie of two frames in 200 ms, each frame two colours one above the
other: red over green, then blue over red.)"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "tools"))
import movie_files  # noqa: E402

COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255),
           (255, 0, 255), (255, 255, 255), (128, 0, 0), (0, 128, 0), (0, 0, 128)]

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
frames = [movie_files.jpeg(32, 24, lambda x, y, c=c: c) for c in COLOURS]
with open(os.path.join(out, "clip.mjpg"), "wb") as f:
    f.write(movie_files.mjpg(frames, 32, 24, 1000, sound=movie_files.wav([1000] * 4410)))
with open(os.path.join(out, "clip.avi"), "wb") as f:
    f.write(movie_files.avi(frames, 32, 24, 10))
# The same frames with four extra bytes before every chunk's length.
with open(os.path.join(out, "clip_extra.mjpg"), "wb") as f:
    f.write(movie_files.mjpg(frames, 32, 24, 1000, extra=True))
