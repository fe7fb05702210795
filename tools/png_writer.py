"""Writes 8-bit PNG files from a pixel function, for the resource generators of the demo, the
scenario tests and the benchmarks. tools/pack_game.py puts this folder on a generator's path."""
import os
import struct
import zlib


def write_png(path, width, height, pixel, layer=None, *, alpha=True, level=9):
    """pixel(x, y) gives (r, g, b, a), or (r, g, b) when alpha is False. layer: (base name,
    left, top, mode) adds the layer-info text chunks that make the picture a differential image
    drawn onto that base."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, body):
        data = kind + body
        return struct.pack(">I", len(body)) + data + struct.pack(">I", zlib.crc32(data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(
        b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0))
    if layer:
        name, left, top, mode = layer
        for key, value in (("Name", name), ("Left", "%X" % left), ("Top", "%X" % top),
                           ("Mode", "%d" % mode)):
            png += chunk(b"tEXt", key.encode() + b"\0" + value.encode())
    png += chunk(b"IDAT", zlib.compress(bytes(rows), level)) + chunk(b"IEND", b"")
    if os.path.dirname(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)
