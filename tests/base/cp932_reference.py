#!/usr/bin/env python3
"""Prints Python's own cp932 mapping as reference data for the code page tests.

Line 1: 256 single bytes; line 2: every lead/trail pair, leads 0x81-0x9F then 0xE0-0xFC, trails
0x00-0xFF; line 3: every UTF-16 code unit 0x0000-0xFFFF encoded. Each value is four hex digits:
the decoded code unit, or the code (byte, or lead << 8 | trail); "----" where the codec refuses.
"""
import sys


def dec(raw):
    try:
        text = raw.decode("cp932")
    except UnicodeDecodeError:
        return "----"
    return "%04X" % ord(text) if len(text) == 1 else "----"


def enc(unit):
    try:
        raw = chr(unit).encode("cp932")
    except UnicodeEncodeError:
        return "----"
    return "%04X" % (raw[0] if len(raw) == 1 else raw[0] << 8 | raw[1])


leads = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
sys.stdout.write("".join(dec(bytes([b])) for b in range(256)) + "\n")
sys.stdout.write("".join(dec(bytes([l, t])) for l in leads for t in range(256)) + "\n")
sys.stdout.write("".join(enc(u) for u in range(0x10000)) + "\n")
