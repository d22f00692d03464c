#!/usr/bin/env python3
"""Draws the pictures of the notice toast: HintBack.png (background) and HintClose.png."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, width, height, pixel):
    rows = b"".join(
        b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def back(x, y, w=239, h=166):
    border = (46, 84, 140)
    if x in (0, w - 1) or y in (0, h - 1):
        return border + (255,)
    if y < 28:  # title band
        return mix((214, 228, 247), (168, 196, 236), y / 27) + (255,)
    return mix((250, 252, 255), (226, 236, 250), (y - 28) / (h - 29)) + (255,)


def close(x, y, n=18):
    c = (n - 1) / 2
    if max(abs(x - c), abs(y - c)) > c - 0.5:
        return (46, 84, 140, 255)
    on_cross = abs((x - c) - (y - c)) < 1.2 or abs((x - c) + (y - c)) < 1.2
    if on_cross and 3.5 < x < n - 4.5 and 3.5 < y < n - 4.5:
        return (255, 255, 255, 255)
    return (196, 64, 52, 255)


if __name__ == "__main__":
    write_png(os.path.join(HERE, "HintBack.png"), 239, 166, back)
    write_png(os.path.join(HERE, "HintClose.png"), 18, 18, close)
