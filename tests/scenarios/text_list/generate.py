#!/usr/bin/env python3
"""Writes the text files the scenario loads: Shift_JIS with CR LF and no final terminator,
and UTF-16 little-endian with a byte order mark."""
import os
import sys

out = sys.argv[1]
with open(os.path.join(out, "lines.txt"), "wb") as f:
    f.write("pear\r\nApple\r\n表示\r\nbanana".encode("cp932"))
with open(os.path.join(out, "wide.dat"), "wb") as f:
    f.write("\ufeffb\na\n".encode("utf-16-le"))
