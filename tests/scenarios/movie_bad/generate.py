#!/usr/bin/env python3
"""Writes damaged movies into OUT: a wrong mark, an AVI of another codec, a truncated AVI, an
own container whose sound block runs past the end, a first chunk that is no picture, frames of
damaged JPEG, a chunk of a foreign tag after a good frame, a file cut inside a later chunk and
a THOR file whose stream is no Theora."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "tools"))
import movie_files as m  # noqa: E402

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
good = m.jpeg(16, 16, lambda x, y: (0, 200, 0))
damaged = good[:20] + bytes(b ^ 0x5A for b in good[20:])
files = {
    "bad_mark.mjpg": b"XXXX" + m.mjpg([good], 16, 16, 100)[4:],
    "other_codec.avi": m.avi([good], 16, 16, 10, handler=b"XVID"),
    "truncated.avi": m.avi([good], 16, 16, 10)[:2048 + 30],
    "sound_past_end.mjpg": m.mjpg([good], 16, 16, 100)[:40] + b"\xff\xff\x00\x00" +
    m.mjpg([good], 16, 16, 100)[44:],
    "not_a_picture.mjpg": m.mjpg([b"BM" + bytes(30)], 16, 16, 100),
    "damaged_frames.mjpg": m.mjpg([damaged, damaged[:len(damaged) // 2]], 16, 16, 200),
    "foreign_chunk.mjpg": m.mjpg([good], 16, 16, 1000)[:-8] + b"01wb" + bytes(8),
    "cut.mjpg": m.mjpg([good, good], 16, 16, 200)[:-20],
    "not_theora.thor": m.mjpg([good], 16, 16, 100, mark=b"THOR"),
    "empty.mjpg": b"",
}
for name, data in files.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
