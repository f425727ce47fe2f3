#!/usr/bin/env python3
"""Packs the drawn icon images into a Windows icon file and a macOS icon file.

    pack_icons.py WORK ICO ICNS

WORK holds iconN.rgba (raw 8-bit RGBA, N = 16, 24, 32, 64) and iconN.png (N = 16, 32, 64, 128,
256). The .ico gets the four raw sizes as 32-bit bitmaps and 256 as PNG; the .icns gets the PNGs.
"""

import struct
import sys
from pathlib import Path


def bitmap_entry(rgba, size):
    """A 32-bit icon bitmap: header, bottom-up BGRA rows, then the 1-bit AND mask (all clear)."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in reversed(range(size)):
        row = bytearray()
        for x in range(size):
            r, g, b, a = rgba[(y * size + x) * 4 : (y * size + x) * 4 + 4]
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    mask_stride = ((size + 31) // 32) * 4
    return header + b"".join(rows) + bytes(mask_stride * size)


def write_ico(work, path):
    images = [(s, bitmap_entry((work / f"icon{s}.rgba").read_bytes(), s)) for s in (16, 24, 32, 64)]
    images.append((256, (work / "icon256.png").read_bytes()))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size == 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    path.write_bytes(out)


def write_icns(work, path):
    kinds = [("icp4", 16), ("icp5", 32), ("icp6", 64), ("ic07", 128), ("ic08", 256)]
    body = b""
    for kind, size in kinds:
        data = (work / f"icon{size}.png").read_bytes()
        body += kind.encode("ascii") + struct.pack(">I", 8 + len(data)) + data
    path.write_bytes(b"icns" + struct.pack(">I", 8 + len(body)) + body)


def main():
    work, ico, icns = (Path(arg) for arg in sys.argv[1:4])
    write_ico(work, ico)
    write_icns(work, icns)


if __name__ == "__main__":
    main()
