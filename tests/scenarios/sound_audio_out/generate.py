#!/usr/bin/env python3
"""Writes blip.wav into OUT: 300 frames of a constant 1000 at 44.1 kHz, mono."""
import os
import struct
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
data = struct.pack("<h", 1000) * 300
fmt = struct.pack("<HHIIHH", 1, 1, 44100, 88200, 2, 16)
with open(os.path.join(out, "blip.wav"), "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<I", 16) +
            fmt + b"data" + struct.pack("<I", len(data)) + data)
