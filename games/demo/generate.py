#!/usr/bin/env python3
"""Draws the demo's pictures into OUT/image/ as PNG files (run by tools/pack_game.py)."""
import math
import os
import shutil
import struct
import subprocess
import sys

from png_writer import write_png  # tools/, put on the path by pack_game.py


def clamp(v):
    return max(0, min(255, int(v)))


def sky(x, y):
    t = y / 599
    return (clamp(40 + 60 * t), clamp(60 + 90 * t), clamp(120 + 100 * t), 255)


def message_panel(x, y):
    """The message window: translucent dark blue with a light rim and a band for the name."""
    edge = min(x, 759 - x, y, 169 - y)
    if edge < 2:
        return (200, 210, 240, 230)
    if y < 34 and x < 220:
        return (30, 40, 90, 220)
    return (10, 16, 40, 190)


def ball(x, y):
    d = math.hypot(x - 31.5, y - 31.5)
    a = clamp((32 - d) * 255)
    light = clamp(255 - d * 3)
    return (255, clamp(light * 0.6), clamp(light * 0.2), a)


def bar(x, y):
    edge = min(x, 119 - x, y, 23 - y)
    return (60, 200, 90, 255) if edge > 1 else (20, 90, 40, 255)


def box(x, y):
    edge = min(x, 47 - x, y, 47 - y)
    return (250, 220, 60, 255) if edge > 3 else (150, 110, 20, 255)


def panel(x, y):
    stripe = ((x + y) // 12) % 2
    return (230, 230, 240, 255) if stripe else (90, 100, 200, 255)


def group_back(x, y):
    return (30, 30, 40, 200)


def rule(x, y):
    v = clamp(x * 255 / 199)
    return (v, v, v, 255)


FACE = (250, 210, 70)


def face(x, y):
    d = math.hypot(x - 31.5, y - 31.5)
    if d > 31:
        return (0, 0, 0, 0)
    if math.hypot(x - 21, y - 24) < 4 or math.hypot(x - 42, y - 24) < 4:
        return (40, 30, 20, 255)
    if 44 <= y <= 45 and 22 <= x <= 41:  # a plain mouth
        return (120, 60, 30, 255)
    return FACE + (255,)


def smile(x, y):
    """The 32 x 12 patch over the mouth of face.png (at 16, 40): a smile."""
    t = (x - 15.5) / 12.5
    if abs(t) <= 1 and abs(y - (3 + 6 * (1 - t * t))) < 1.2:
        return (200, 40, 40, 255)
    return FACE + (255,)


def town(x, y):
    """Dusk over a row of houses: an orange-to-violet sky, dark roofs, a few lit windows."""
    t = y / 599
    sky_colour = (clamp(250 - 150 * t), clamp(150 - 90 * t), clamp(90 + 60 * t), 255)
    block = x // 80
    roof = 330 + (block * 37) % 90 - (40 - abs(x % 80 - 40) if block % 2 else 0)
    if y < roof:
        return sky_colour
    if (x % 80) // 14 % 2 and (y - roof) // 24 % 3 == 1 and (block + y // 24) % 3:
        return (255, 215, 120, 255)
    return (35, 25, 50, 255)


def sea(x, y):
    """The sea: a pale sky, the horizon at 260, waves as bands of blue."""
    if y < 260:
        t = y / 259
        return (clamp(150 + 60 * t), clamp(200 + 30 * t), 250, 255)
    band = math.sin(x / 23 + (y - 260) * (y - 260) / 900)
    t = (y - 260) / 339
    return (clamp(20 + 20 * band), clamp(90 + 40 * t + 20 * band), clamp(170 + 40 * band), 255)


def hill(x, y):
    """Green hills under a morning sky."""
    near = 420 + 40 * math.sin(x / 90)
    far = 300 + 50 * math.sin(x / 140 + 1.3)
    if y >= near:
        return (clamp(60 + (y - near) / 4), 150, 50, 255)
    if y >= far:
        return (90, 170, 110, 255)
    t = y / 599
    return (clamp(120 + 100 * t), clamp(180 + 50 * t), 255, 255)


def rule_flower(x, y):
    """A stage-sized rule picture: dark at the centre, light at the corners, with six petals,
    so a rule transition opens the new scene from the middle like a flower."""
    dx, dy = x - 399.5, y - 299.5
    r = math.hypot(dx, dy) / 500
    petals = (math.sin(6 * math.atan2(dy, dx)) + 1) / 2
    v = clamp((r * 0.8 + petals * 0.2) * 255)
    return (v, v, v)


# A 5 x 7 pixel font for the title screen's button labels, one string of rows per letter.
LETTERS = {
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
}


RATE = 44100


def write_wav(path, samples, rate=RATE):
    """16-bit mono PCM WAV from samples in -1 ... 1."""
    data = b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32000)) for s in samples)
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
                struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data)


def note(freq, seconds, volume=0.25):
    n = int(seconds * RATE)
    return [volume * math.sin(2 * math.pi * freq * i / RATE) * min(1.0, (n - i) / 800, i / 200)
            for i in range(n)]


def music():
    """Eight bars of a gentle arpeggio: a two-bar intro, then six bars that loop."""
    chords = [(262, 330, 392), (220, 262, 330), (175, 220, 262), (196, 247, 294)]
    out = []
    for bar in range(8):
        for freq in chords[bar % 4]:
            out += note(freq, 0.25, 0.18)
        out += note(chords[bar % 4][1] * 2, 0.25, 0.12)
    return out


def write_sounds(out):
    """The sound scene's files: music in Ogg Vorbis with a loop point (oggenc, from vorbis-tools,
    which tools/setup.sh installs), a click and a voice-like murmur."""
    os.makedirs(out, exist_ok=True)
    bgm = music()
    loop_start, loop_end = 2 * RATE, len(bgm)  # the intro plays once, bars 3-8 repeat
    wav_path = os.path.join(out, "bgm.wav")
    write_wav(wav_path, bgm)
    oggenc = shutil.which("oggenc")
    if not oggenc:
        sys.exit("generate.py: oggenc is missing (Debian package vorbis-tools; tools/setup.sh "
                 "installs it)")
    subprocess.run([oggenc, "-Q", "-q", "2", "-c",
                    "COMMENT=setSample 0,%d,%d" % (loop_start, loop_end),
                    wav_path, "-o", os.path.join(out, "bgm.ogg")], check=True)
    os.remove(wav_path)
    write_wav(os.path.join(out, "click.wav"),
              [0.6 * math.sin(2 * math.pi * 1200 * i / RATE) * math.exp(-i / 400)
               for i in range(4000)])
    voice = []
    for k, freq in enumerate((220, 247, 196, 262, 233)):
        voice += [0.3 * math.sin(2 * math.pi * freq * i / RATE +
                                 1.5 * math.sin(2 * math.pi * 5 * i / RATE)) *
                  min(1.0, i / 400, (9000 - i) / 400) for i in range(9000)]
    write_wav(os.path.join(out, "voice.wav"), voice)


def button(label, face, ink):
    """A 200 x 56 rounded button with its label in 4x-scaled pixel letters; the rounded corners
    are transparent, which the buttons' alpha threshold takes into account."""
    scale, pitch = 4, 6 * 4
    text_w = len(label) * pitch - scale
    left, top = (200 - text_w) // 2, (56 - 7 * scale) // 2

    def pixel(x, y):
        r = 14
        cx = min(max(x, r), 199 - r)
        cy = min(max(y, r), 55 - r)
        if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
            return (0, 0, 0, 0)
        if x < 3 or y < 3 or x > 196 or y > 52:
            if (x - cx) ** 2 + (y - cy) ** 2 > (r - 3) ** 2 or x < 3 or y < 3 or x > 196 or y > 52:
                return ink + (255,)
        col, row = (x - left) // scale, (y - top) // scale
        k, dx = divmod(col, 6)
        if 0 <= row < 7 and 0 <= k < len(label) and dx < 5 and x >= left:
            if LETTERS[label[k]][row][dx] == "1":
                return ink + (255,)
        return face + (235,)
    return pixel


def write_movie(out):
    """movie/ball.mjpg: two seconds at 10 frames per second, 320 x 240, a ball crossing a
    dusk gradient, with a chime as its embedded sound."""
    import movie_files  # tools/, as png_writer
    os.makedirs(out, exist_ok=True)
    width, height, count = 320, 240, 20
    frames = []
    for i in range(count):
        bx, by = 30 + i * 260 // (count - 1), 120 + int(60 * math.sin(i * math.pi / 6))

        def pixel(x, y, bx=bx, by=by):
            d = (x - bx) ** 2 + (y - by) ** 2
            if d < 22 * 22:
                return (250, 210 - min(d // 4, 120), 80)
            return (30 + y // 3, 30 + y // 5, 90 + x // 4)
        frames.append(movie_files.jpeg(width, height, pixel, quality=80))
    chime = [int(8000 * math.exp(-t / 6000) * math.sin(2 * math.pi * 880 * t / RATE))
             for t in range(RATE // 2)]
    with open(os.path.join(out, "ball.mjpg"), "wb") as f:
        f.write(movie_files.mjpg(frames, width, height, count * 100,
                                 sound=movie_files.wav(chime, RATE)))


def shade(x, y):
    """The save and load screens' backdrop: the scene shows dimly through it."""
    return (0, 0, 16, 190)


def slot_frame(lit):
    """A 560 x 136 slot button: a rim, a dark inside and a darker well for the thumbnail."""
    rim = (250, 200, 80) if lit else (160, 170, 210)

    def pixel(x, y):
        if min(x, 559 - x, y, 135 - y) < 3:
            return rim + (255,)
        if 6 <= x < 170 and 6 <= y < 130:
            return (0, 0, 0, 255)
        return (60, 50, 20, 230) if lit else (20, 28, 60, 230)
    return pixel


def main():
    out = os.path.join(sys.argv[1], "image")
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "bg.png"), 800, 600, sky)
    write_png(os.path.join(out, "msgwin.png"), 760, 170, message_panel)
    write_png(os.path.join(out, "ball.png"), 64, 64, ball)
    write_png(os.path.join(out, "bar.png"), 120, 24, bar)
    write_png(os.path.join(out, "box.png"), 48, 48, box)
    write_png(os.path.join(out, "panel.png"), 200, 120, panel)
    write_png(os.path.join(out, "groupback.png"), 240, 160, group_back)
    write_png(os.path.join(out, "rule.png"), 200, 120, rule)
    write_png(os.path.join(out, "face.png"), 64, 64, face)
    write_png(os.path.join(out, "face_smile.png"), 32, 12, smile, ("face.png", 16, 40, 0))
    # The sound scene's buttons.
    for name, label in (("se", "SE"), ("voice", "VOICE"), ("next", "NEXT")):
        write_png(os.path.join(out, name + ".png"), 200, 56,
                  button(label, (40, 60, 110), (230, 235, 245)))
    write_sounds(os.path.join(sys.argv[1], "sound"))
    write_movie(os.path.join(sys.argv[1], "movie"))
    # The save and load screens: a backdrop, the slot buttons and CLOSE.
    write_png(os.path.join(out, "shade.png"), 800, 600, shade)
    write_png(os.path.join(out, "slot.png"), 560, 136, slot_frame(False))
    write_png(os.path.join(out, "slot_on.png"), 560, 136, slot_frame(True))
    write_png(os.path.join(out, "close.png"), 200, 56,
              button("CLOSE", (40, 60, 110), (230, 235, 245)))
    write_png(os.path.join(out, "close_on.png"), 200, 56,
              button("CLOSE", (250, 200, 80), (60, 40, 10)))
    # Scene changes and the two-way choice (transitions.txt).
    write_png(os.path.join(out, "town.png"), 800, 600, town)
    write_png(os.path.join(out, "sea.png"), 800, 600, sea)
    write_png(os.path.join(out, "hill.png"), 800, 600, hill)
    write_png(os.path.join(out, "rule_flower.png"), 800, 600, rule_flower, alpha=False)
    # The title screen's buttons and the choice's, plain and hovered.
    for name, label in (("start", "START"), ("quit", "QUIT"), ("go_sea", "SEA"),
                        ("go_hill", "HILL")):
        write_png(os.path.join(out, name + ".png"), 200, 56,
                  button(label, (40, 60, 110), (230, 235, 245)))
        write_png(os.path.join(out, name + "_on.png"), 200, 56,
                  button(label, (250, 200, 80), (60, 40, 10)))


if __name__ == "__main__":
    main()
