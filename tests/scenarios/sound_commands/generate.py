#!/usr/bin/env python3
"""Writes the scenario's sounds into OUT: a one-second tone, a short blip and a damaged WAV."""
import math
import os
import struct
import sys


def wav(rate, channels, samples):
    data = b"".join(struct.pack("<h", s) for s in samples)
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * 2, channels * 2, 16)
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<I", 16) +
            fmt + b"data" + struct.pack("<I", len(data)) + data)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    tone = [int(6000 * math.sin(i * 2 * math.pi * 440 / 44100)) for i in range(44100)]
    with open(os.path.join(out, "tone.wav"), "wb") as f:
        f.write(wav(44100, 1, tone))
    with open(os.path.join(out, "short.wav"), "wb") as f:
        f.write(wav(22050, 2, [1000, -1000] * 441))
    with open(os.path.join(out, "bad.wav"), "wb") as f:
        f.write(wav(44100, 1, tone[:1000])[:600])


main()
