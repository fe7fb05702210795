#!/usr/bin/env python3
"""Plays a small game in a real X window on a virtual X server (Xvfb), with and without a
window manager (openbox), and checks what a player and the desktop see:

  - the window's close button (WM_DELETE_WINDOW) reaches a polling game as (264, 264, 1), and
    the game's confirmation is a message box drawn in the window, answered by the keyboard;
  - SIGTERM ends a game busy in a `draw` loop through its normal teardown, exit status 0;
  - Alt+Enter fills the whole screen with the picture, scaled and centred, and back;
  - the window answers the window manager's pings while it draws (_NET_WM_PING).

Usage: xvfb_test.py --bin BUILD/bin --work WORK_DIR
Exits 77 (skipped) with a message when Xvfb cannot start; a missing openbox skips only the
runs under a window manager.
"""
import argparse
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TITLE = "Script Engine"


class XServer:
    def __init__(self, width=1024, height=768):
        self.proc = None
        self.display = None
        self.size = (width, height)

    def start(self):
        if not shutil.which("Xvfb"):
            return "Xvfb is not installed (tools/setup.sh installs it)"
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0",
             f"{self.size[0]}x{self.size[1]}x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.time() + 20
        while time.time() < deadline and not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip().isdigit():
            self.stop()
            return "Xvfb did not start"
        self.display = ":" + number.strip().decode()
        return None

    def stop(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait(timeout=10)
            self.proc = None

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        return env


def run(cmd, env, timeout=20):
    return subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=timeout)


def find_window(env, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        r = run(["xdotool", "search", "--onlyvisible", "--name", "^" + TITLE + "$"], env)
        ids = r.stdout.split()
        if ids:
            return int(ids[-1])
        time.sleep(0.2)
    return None


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


class Xlib:
    """The few libX11 calls the checks need that no command-line tool makes."""

    def __init__(self, display):
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_long, ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())

    def atom(self, name):
        return self.x.XInternAtom(self.dpy, name.encode(), 0)

    def send_protocol(self, window, protocol, extra=0):
        """Sends WM_PROTOCOLS(protocol) to the window, as a window manager does."""
        e = XEvent()
        e.client.type = 33  # ClientMessage
        e.client.window = window
        e.client.message_type = self.atom("WM_PROTOCOLS")
        e.client.format = 32
        e.client.data[0] = self.atom(protocol)
        e.client.data[1] = 0  # CurrentTime
        e.client.data[2] = extra
        self.x.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(e))
        self.x.XFlush(self.dpy)

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def screenshot(env, path):
    """The whole screen as (width, height, rgb bytes), also written to path as PNG."""
    xwd = subprocess.run(["xwd", "-root", "-silent"], env=env, capture_output=True, timeout=30)
    ppm = subprocess.run(["convert", "xwd:-", "-depth", "8", "ppm:-"], input=xwd.stdout,
                         capture_output=True, timeout=30).stdout
    subprocess.run(["convert", "xwd:-", path], input=xwd.stdout, capture_output=True, timeout=30)
    # P6, width, height, maxval, each after white space or a comment line, then the pixels.
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        if ppm[pos:pos + 1] == b"#":
            pos = ppm.index(b"\n", pos) + 1
            continue
        end = pos
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[pos:end])
        pos = end
    return int(fields[1]), int(fields[2]), ppm[pos + 1:]


def pixel(shot, x, y):
    w, _, data = shot
    i = (y * w + x) * 3
    return tuple(data[i:i + 3])


def is_green(p):
    return p[1] > 150 and p[0] < 80 and p[2] < 80


def is_magenta(p):
    return p[0] > 200 and p[2] > 200 and p[1] < 80


def is_box(p):
    """The in-window message box's panel (dark slate, over the dimmed picture)."""
    return abs(p[0] - 40) < 12 and abs(p[1] - 44) < 12 and abs(p[2] - 52) < 12


class Game:
    def __init__(self, bin_dir, game, save, env, draw_loop=False):
        flag = os.path.join(game, "drawloop.flag")
        if draw_loop:
            open(flag, "w").close()
        elif os.path.exists(flag):
            os.remove(flag)
        self.shot = os.path.join(save, "teardown.png")
        if os.path.exists(self.shot):
            os.remove(self.shot)
        self.proc = subprocess.Popen(
            [os.path.join(bin_dir, "tsuzuri"), f"--save-dir={save}", f"--screenshot={self.shot}",
             game], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def finish(self, timeout=20):
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, err = self.proc.communicate()
            return None, out, err
        return self.proc.returncode, out, err


def check(problems, label, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + label + (f": {detail}" if detail and not ok else ""))
    if not ok:
        problems.append(label)


def play_cases(args, server, game, work, wm_name, problems):
    env = server.env()
    save = os.path.join(work, "save-" + wm_name)
    os.makedirs(save, exist_ok=True)
    x = Xlib(server.display)
    try:
        # 1. The close button reaches a polling game as a close request.
        g = Game(args.bin, game, save, env)
        window = find_window(env)
        check(problems, f"{wm_name}: the window appears", window is not None)
        if window is None:
            g.proc.kill()
            g.finish()
            return
        time.sleep(1.0)
        # 2. It answers pings (a desktop would otherwise mark it as not responding): the ping
        # comes back to the root window, which we cannot watch from here, so the check is that
        # the game keeps running and still answers the close request after it.
        x.send_protocol(window, "_NET_WM_PING", window)
        time.sleep(0.5)
        check(problems, f"{wm_name}: alive after a ping", g.proc.poll() is None)

        # 3. Alt+Enter: full screen covers the whole screen, scaled and centred; and back.
        run(["xdotool", "mousemove", "--window", str(window), "10", "10"], env)
        run(["xdotool", "windowfocus", "--sync", str(window)], env)
        run(["xdotool", "key", "--window", str(window), "alt+Return"], env)
        time.sleep(1.0)
        # Away from the top edge, where the pointer would bring up the menu bar.
        run(["xdotool", "mousemove", str(server.size[0] // 2), str(server.size[1] // 2)], env)
        time.sleep(1.0)
        full = screenshot(env, os.path.join(work, f"{wm_name}-fullscreen.png"))
        w, h = full[0], full[1]
        # 1024 x 768 is 4:3 like the stage: the picture fills it, its border on the edges.
        check(problems, f"{wm_name}: full screen centre shows the picture",
              is_green(pixel(full, w // 2, h // 2)), str(pixel(full, w // 2, h // 2)))
        check(problems, f"{wm_name}: full screen top-left corner is the picture's border",
              is_magenta(pixel(full, 2, 2)), str(pixel(full, 2, 2)))
        check(problems, f"{wm_name}: full screen bottom-right corner is the picture's border",
              is_magenta(pixel(full, w - 3, h - 3)), str(pixel(full, w - 3, h - 3)))
        check(problems, f"{wm_name}: full screen is scaled (border 4 px becomes 12)",
              is_magenta(pixel(full, 10, h // 2)) and is_green(pixel(full, 14, h // 2)),
              f"{pixel(full, 10, h // 2)} {pixel(full, 14, h // 2)}")
        run(["xdotool", "key", "--window", str(window), "alt+Return"], env)
        time.sleep(2.0)
        back = screenshot(env, os.path.join(work, f"{wm_name}-window.png"))
        check(problems, f"{wm_name}: back in a window the screen's corner is not the picture",
              not is_magenta(pixel(back, 2, 2)) and not is_green(pixel(back, 2, 2)),
              str(pixel(back, 2, 2)))
        greens = sum(1 for yy in range(0, h, 8) for xx in range(0, w, 8)
                     if is_green(pixel(back, xx, yy)))
        check(problems, f"{wm_name}: back in a window the picture is window-sized",
              0 < greens < (w // 8) * (h // 8) // 4, f"{greens} green samples")

        # 4. The close button: WM_DELETE_WINDOW, as a window manager sends it. The game asks
        # with a message box drawn in its window: Esc answers No, Enter Yes.
        x.send_protocol(window, "WM_DELETE_WINDOW")
        time.sleep(1.5)
        asked = screenshot(env, os.path.join(work, f"{wm_name}-confirm.png"))
        box = sum(1 for yy in range(0, asked[1], 2) for xx in range(0, asked[0], 2)
                  if is_box(pixel(asked, xx, yy)))
        check(problems, f"{wm_name}: the confirmation is drawn in the window", box > 1000,
              f"{box} box samples")
        run(["xdotool", "key", "--window", str(window), "Escape"], env)
        time.sleep(1.0)
        check(problems, f"{wm_name}: Esc answers No and the game goes on", g.proc.poll() is None)
        x.send_protocol(window, "WM_DELETE_WINDOW")
        time.sleep(1.5)
        run(["xdotool", "key", "--window", str(window), "Return"], env)
        code, out, err = g.finish()
        check(problems, f"{wm_name}: the first answer was No", "stay|" in out, repr(out))
        check(problems, f"{wm_name}: the close button is reported as (264, 264, 1)",
              code == 0 and "close 1|" in out, f"exit {code}, stdout {out!r}, stderr {err[-400:]!r}")
        check(problems, f"{wm_name}: full screen was reported both ways",
              "full screen 1|" in out and "full screen 0|" in out, repr(out))

        # 5. SIGTERM, SIGINT and SIGHUP end a game busy drawing, through its teardown.
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            g = Game(args.bin, game, save, env, draw_loop=True)
            window = find_window(env)
            time.sleep(1.5)
            g.proc.send_signal(sig)
            code, out, err = g.finish()
            check(problems, f"{wm_name}: {sig.name} in a draw loop exits 0 after its teardown",
                  code == 0 and os.path.isfile(g.shot),
                  f"window {window}, exit {code}, stderr {err[-400:]!r}")
    finally:
        x.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    for tool in ("xdotool", "xwd", "convert"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed (tools/setup.sh installs it)")
            return SKIP
    os.makedirs(args.work, exist_ok=True)
    work = tempfile.mkdtemp(dir=args.work)
    game = os.path.join(work, "game")
    pack = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "pack_game.py"),
                           "--pack", os.path.join(args.bin, "tsuzuri-pack"),
                           os.path.join(ROOT, "tests", "window", "game"), game],
                          capture_output=True, text=True)
    if pack.returncode:
        print(pack.stdout + pack.stderr)
        return 1
    problems = []
    for wm in ("none", "openbox"):
        server = XServer()
        why = server.start()
        if why:
            print(f"SKIP: {why}")
            return SKIP
        wm_proc = None
        try:
            if wm == "openbox":
                if not shutil.which("openbox"):
                    print("skip openbox runs: openbox is not installed (tools/setup.sh)")
                    continue
                wm_proc = subprocess.Popen(["openbox"], env=server.env(),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(1.5)
            play_cases(args, server, game, work, wm, problems)
        finally:
            if wm_proc:
                wm_proc.terminate()
                wm_proc.wait(timeout=10)
            server.stop()
    print(f"{len(problems)} problem(s); screenshots in {work}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
