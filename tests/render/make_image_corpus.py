#!/usr/bin/env python3
"""Writes the seed files of the image decoding fuzz target: one small
picture of each format the loader reads, built here byte by byte."""
import os
import struct
import sys
import zlib

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "image_decode_fuzzer")
os.makedirs(out, exist_ok=True)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(w, h, colour_type=6, channels=4, extra=b""):
    rows = b"".join(b"\0" + bytes((x * 40 + y * 10 + c * 60) & 255 for x in range(w) for c in range(channels))
                    for y in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0)) + extra +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def bmp(w, h, bpp):
    stride = (w * bpp + 31) // 32 * 4
    palette = b"".join(struct.pack("<BBBB", i * 17, 255 - i * 17, 128, 0) for i in range(16)) if bpp == 4 else b""
    pixels = bytes((i * 37) & 255 for i in range(stride * h))
    offset = 14 + 40 + len(palette)
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bpp, 0, len(pixels), 3780, 3780, 0, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + palette + pixels


def dib(w, bpp):
    stride = (w * bpp + 31) // 32 * 4
    mask = (w + 31) // 32 * 4
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * w, 1, bpp, 0, 0, 0, 0, 0, 0)
    return header + bytes((i * 13) & 255 for i in range(stride * w)) + bytes(mask * w)


def ico(images):
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for image, bits in images:
        entries += struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, bits, len(image), offset)
        offset += len(image)
        data += image
    return head + entries + data


def gif():
    screen = b"GIF89a" + struct.pack("<HHBBB", 2, 1, 0x80, 0, 0) + b"\xff\0\0\0\0\xff"
    frame0 = b"\x21\xf9\x04\x00\x0a\x00\x00\x00" + b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00"
    frame1 = b"\x21\xf9\x04\x08\x05\x00\x00\x00" + b"\x2c" + struct.pack("<HHHHB", 1, 0, 1, 1, 0x40) + b"\x02\x02\x4c\x01\x00"
    return screen + frame0 + frame1 + b"\x3b"


def tiff(w, h):
    pixels = bytes((i * 29) & 255 for i in range(w * h * 3))
    tags = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 2),
            (273, 4, 1, 8), (277, 3, 1, 3), (278, 3, 1, h), (279, 4, 1, len(pixels))]
    ifd = struct.pack("<H", len(tags)) + b"".join(struct.pack("<HHII", *t) for t in tags) + struct.pack("<I", 0)
    return b"II*\0" + struct.pack("<I", 8 + len(pixels)) + pixels + ifd


seeds = {
    "rgba.png": png(3, 2),
    "grey.png": png(4, 1, 0, 1),
    "text.png": png(2, 2, extra=chunk(b"tEXt", b"Comment\0note") + chunk(b"zTXt", b"Title\0\0" + zlib.compress(b"x"))),
    "bgra32.bmp": bmp(3, 2, 32),
    "palette4.bmp": bmp(5, 3, 4),
    "two.ico": ico([(dib(16, 32), 32), (dib(8, 4), 4), (png(4, 4), 32)]),
    "animated.gif": gif(),
    "rgb.tif": tiff(3, 2),
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
