#!/usr/bin/env python3
# Draws the game's application icon (packaging/defusal.png, 128x128): a
# round bomb with a lit fuse on a dark rounded square. Standard library only;
# the result is committed, run this only to change it.
import math
import struct
import sys
import zlib

SIZE = 128


def png(path, w, h, pixels):
    rows = b"".join(b"\x00" + bytes(pixels[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def rounded_box(px, py, c, half, r):
    qx, qy = abs(px - c) - half + r, abs(py - c) - half + r
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def segment(px, py, ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy) - r


# Shapes back to front: (signed distance, RGBA).
SHAPES = [
    (lambda x, y: rounded_box(x, y, 64, 62, 22), (40, 30, 26, 255)),
    (lambda x, y: segment(x, y, 78, 46, 96, 26, 4), (214, 170, 110, 255)),
    (lambda x, y: math.hypot(x - 58, y - 74) - 36, (22, 22, 24, 255)),
    (lambda x, y: math.hypot(x - 46, y - 62) - 9, (92, 92, 100, 255)),
    (lambda x, y: math.hypot(x - 98, y - 24) - 11, (255, 138, 30, 255)),
    (lambda x, y: math.hypot(x - 98, y - 24) - 5, (255, 244, 224, 255)),
]


def main(path):
    pixels = bytearray(SIZE * SIZE * 4)
    for y in range(SIZE):
        for x in range(SIZE):
            r = g = b = a = 0.0
            for sy in range(4):
                for sx in range(4):
                    px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                    colour = (0, 0, 0, 0)
                    for distance, rgba in SHAPES:
                        if distance(px, py) <= 0:
                            colour = rgba
                    r, g, b, a = r + colour[0], g + colour[1], b + colour[2], a + colour[3]
            i = (y * SIZE + x) * 4
            pixels[i:i + 4] = bytes(int(v / 16 + 0.5) for v in (r, g, b, a))
    png(path, SIZE, SIZE, pixels)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "packaging/defusal.png")
