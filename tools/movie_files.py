#!/usr/bin/env python3
"""Writes small movie files for sp_ani: the own Motion-JPEG container ("MJPG", with an optional
embedded sound) and AVI files in the layout the engine reads (header values at fixed offsets,
frame chunks from offset 2048). JPEG frames are made with cjpeg (libjpeg-turbo-progs).

Used by the demo's and the tests' generate.py scripts.
"""
import os
import struct
import subprocess
import tempfile


def jpeg(width, height, pixel, quality=90):
    """Encodes a picture given by pixel(x, y) -> (r, g, b) as a baseline JPEG."""
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            rows += bytes(pixel(x, y))
    ppm = b"P6\n%d %d\n255\n" % (width, height) + bytes(rows)
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "frame.ppm")
        with open(source, "wb") as f:
            f.write(ppm)
        done = subprocess.run(["cjpeg", "-quality", str(quality), source], capture_output=True,
                              check=True)
    return done.stdout


def chunks(frames, extra=False):
    """Frame chunks: "00dc", (four extra bytes,) length, data; then "EOF "."""
    out = bytearray()
    for data in frames:
        out += b"00dc" + (b"\0\0\0\0" if extra else b"") + struct.pack("<I", len(data)) + data
    return bytes(out + b"EOF " + struct.pack("<I", 0))


def mjpg(frames, width, height, duration_ms, sound=b"", extra=False, mark=b"MJPG"):
    """The own container: 44-byte header of eleven values, the sound block, the chunks."""
    values = [0] * 11
    values[5] = duration_ms
    values[6] = len(frames)
    values[7] = width
    values[8] = height
    values[10] = len(sound)
    header = mark + struct.pack("<10I", *values[1:])
    return header + sound + chunks(frames, extra)


def avi(frames, width, height, rate, handler=b"MJPG"):
    """An AVI in the engine's layout: frame count at 48, size at 64/68, rate at 132, the codec
    at 196, chunks from 2048."""
    head = bytearray(2048)
    head[0:4] = b"RIFF"
    head[8:12] = b"AVI "
    struct.pack_into("<I", head, 48, len(frames))
    struct.pack_into("<II", head, 64, width, height)
    struct.pack_into("<I", head, 132, rate)
    head[196:200] = handler
    body = chunks(frames)
    struct.pack_into("<I", head, 4, len(head) + len(body) - 8)
    return bytes(head) + body


def wav(samples, rate=44100):
    """Mono 16-bit PCM WAV."""
    data = b"".join(struct.pack("<h", s) for s in samples)
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<I", 16) +
            fmt + b"data" + struct.pack("<I", len(data)) + data)
