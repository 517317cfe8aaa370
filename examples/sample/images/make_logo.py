#!/usr/bin/env python3
"""Draws the sample's picture, images/logo.png: a 96 x 96 geometric mark
(a yellow square, an orange disc in its middle, a dark ring around the disc).
Run it again after changing the picture and commit both files."""
import os
import struct
import zlib

SIZE = 96
BACKGROUND = (0xFF, 0xD1, 0x66)
RING = (0x1D, 0x27, 0x33)
DISC = (0xE4, 0x57, 0x2E)


def pixel(x, y):
    # Distance from the middle, in pixels, at the pixel's centre.
    dx = x + 0.5 - SIZE / 2
    dy = y + 0.5 - SIZE / 2
    r = (dx * dx + dy * dy) ** 0.5
    if r <= 26:
        return DISC
    if r <= 34:
        return RING
    return BACKGROUND


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(SIZE)) for y in range(SIZE))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "logo.png")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
