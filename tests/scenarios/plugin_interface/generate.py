#!/usr/bin/env python3
"""The pictures and the sound the plug-in works on: a 40 x 30 board of coloured cells with a
half-transparent band (so that every image operation changes something), two 32 x 24 canvases the
plug-in paints, and a short WAV tone."""
import os
import struct
import sys

from png_writer import write_png  # tools/, put on the path by pack_game.py


def board(x, y):
    if 10 <= y < 14:
        return (255, 255, 255, 0) if x < 8 else (200, 60, 90, 128)
    return ((x * 6) % 256, (y * 8) % 256, ((x + y) * 5) % 256, 255)


out = sys.argv[1]
os.makedirs(os.path.join(out, "image"), exist_ok=True)
write_png(os.path.join(out, "image", "board.png"), 40, 30, board)
write_png(os.path.join(out, "image", "canvas.png"), 32, 24, lambda x, y: (90, 90, 90, 255))
# Sprites showing one picture may share its textures: the second canvas is a picture of its own.
write_png(os.path.join(out, "image", "canvas2.png"), 32, 24, lambda x, y: (60, 60, 60, 255))
os.makedirs(os.path.join(out, "sound"), exist_ok=True)
samples = b"".join(struct.pack("<hh", 3000 if (i // 50) % 2 else -3000, 0) for i in range(4410))
with open(os.path.join(out, "sound", "tone.wav"), "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt ")
    f.write(struct.pack("<IHHIIHH", 16, 1, 2, 44100, 44100 * 4, 4, 16))
    f.write(b"data" + struct.pack("<I", len(samples)) + samples)
