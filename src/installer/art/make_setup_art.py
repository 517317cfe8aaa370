#!/usr/bin/env python3
"""Draws the setup's icon (32-bit images of 256, 128, 48, 32, 24 and 16
pixels) and its splash picture (470 x 170), with nothing but the standard
library: python3 make_setup_art.py <output folder>."""
import math
import struct
import sys
import zlib

TOP = (0x2A, 0x86, 0xC8)
BOTTOM = (0x12, 0x3B, 0x78)


def png(width, height, rgba_rows):
    raw = b"".join(b"\0" + bytes(row) for row in rgba_rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def in_mark(u, v):
    """The letter-like mark in the unit square: a bowl with a straight back."""
    back = 0.30 <= u <= 0.44 and 0.24 <= v <= 0.76
    outer = (u >= 0.44 and ((u - 0.44) / 0.30) ** 2 + ((v - 0.5) / 0.26) ** 2 <= 1.0) or (0.44 > u >= 0.30 and 0.24 <= v <= 0.76)
    inner = (u >= 0.44 and ((u - 0.44) / 0.16) ** 2 + ((v - 0.5) / 0.13) ** 2 <= 1.0) or (0.44 > u >= 0.40 and 0.37 <= v <= 0.63)
    return (outer or back) and not (inner and not back) and not (0.40 <= u < 0.44 and 0.37 <= v <= 0.63)


def in_tile(u, v, radius=0.2):
    cu, cv = min(max(u, radius), 1 - radius), min(max(v, radius), 1 - radius)
    return (u - cu) ** 2 + (v - cv) ** 2 <= radius * radius


def icon_image(size):
    samples = 4 if size <= 64 else 2
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            tile = mark = 0
            for sy in range(samples):
                for sx in range(samples):
                    u = (x + (sx + 0.5) / samples) / size
                    v = (y + (sy + 0.5) / samples) / size
                    if in_tile(u, v):
                        tile += 1
                        mark += in_mark(u, v)
            n = samples * samples
            colour = mix(TOP, BOTTOM, y / max(size - 1, 1))
            if tile:
                t = mark / tile
                colour = mix(colour, (255, 255, 255), t)
            row += [*colour, round(255 * tile / n)]
        rows.append(row)
    return png(size, size, rows)


def icon_file(sizes):
    images = [icon_image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def splash(width=470, height=170):
    rows = []
    mark_x, mark_y, mark = 36, 35, 100
    for y in range(height):
        row = []
        for x in range(width):
            colour = mix(TOP, BOTTOM, (x / width) * 0.7 + (y / height) * 0.3)
            hits = 0
            for sy in range(2):
                for sx in range(2):
                    u = (x + 0.25 + sx * 0.5 - mark_x) / mark
                    v = (y + 0.25 + sy * 0.5 - mark_y) / mark
                    hits += 0 <= u <= 1 and 0 <= v <= 1 and in_mark(u, v)
            colour = mix(colour, (255, 255, 255), hits / 4)
            # Three light bars where the product's words go, and a thin rule.
            for bx, by, bw, bh, alpha in ((170, 58, 220, 18, 0.85), (170, 88, 150, 10, 0.5), (170, 106, 110, 10, 0.35)):
                if bx <= x < bx + bw and by <= y < by + bh:
                    colour = mix(colour, (255, 255, 255), alpha)
            if y == height - 12 and 24 <= x < width - 24:
                colour = mix(colour, (255, 255, 255), 0.25 + 0.25 * math.sin(x / 40.0) ** 2)
            row += [*colour, 255]
        rows.append(row)
    return png(width, height, rows)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    with open(folder + "/DrovanaN_SetupEngine.ico", "wb") as f:
        f.write(icon_file([256, 128, 48, 32, 24, 16]))
    with open(folder + "/drovana_splash.png", "wb") as f:
        f.write(splash())


if __name__ == "__main__":
    main()
