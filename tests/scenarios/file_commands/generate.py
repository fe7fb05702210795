#!/usr/bin/env python3
"""Archive entries: one under a name whose Shift_JIS trail byte is '\\', one in a folder."""
import os
import sys

out = sys.argv[1]
os.makedirs(os.path.join(out, "data"), exist_ok=True)
with open(os.path.join(out, "表.txt"), "wb") as f:
    f.write("表の中身".encode("cp932"))
with open(os.path.join(out, "data", "a.txt"), "wb") as f:
    f.write(b"archived")
