#!/usr/bin/env python3
"""Prints a C++ string literal holding the Shift_JIS (code page 932) bytes of each argument.

Used to write the fixed message texts, which the engine keeps as Shift_JIS bytes:
    tools/sjis_literal.py "未対応の命令です"
"""
import sys


def literal(text: str) -> str:
    out, escaped = [], False
    for b in text.encode("cp932"):
        if b >= 0x80 or b < 0x20 or b in (0x22, 0x5C):
            out.append("\\x%02X" % b)
            escaped = True
        else:
            c = chr(b)
            if escaped and c in "0123456789abcdefABCDEF":
                out.append('" "')
            out.append(c)
            escaped = False
    return '"' + "".join(out) + '"'


if __name__ == "__main__":
    for arg in sys.argv[1:]:
        print(f"{literal(arg)} // {arg}")
