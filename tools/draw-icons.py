#!/usr/bin/env python3
# Draws the game's icons and the note card as PNG files: shapes described
# by signed distances, antialiased by 4x4 supersampling. Standard library only.
import math
import struct
import sys
import zlib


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


def box(px, py, cx, cy, hw, hh, r=0.0):
    qx, qy = abs(px - cx) - hw + r, abs(py - cy) - hh + r
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def circle(px, py, cx, cy, r):
    return math.hypot(px - cx, py - cy) - r


def segment(px, py, ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy) - r


def polygon(px, py, pts):
    # Distance to a convex polygon given counter-clockwise in image space.
    d = -1e9
    n = len(pts)
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % n]
        nx, ny = by - ay, -(bx - ax)
        ln = math.hypot(nx, ny)
        d = max(d, ((px - ax) * nx + (py - ay) * ny) / ln)
    return d


def arc(px, py, cx, cy, r, width, max_angle):
    a = math.atan2(py - cy, px - cx)
    ring = abs(math.hypot(px - cx, py - cy) - r) - width
    return ring if abs(a) <= max_angle else 1e9


def render(w, h, layers, ss=4):
    """layers: list of (sdf(x, y) -> distance, (r, g, b, a)), painted in order."""
    out = [0] * (w * h * 4)
    for y in range(h):
        for x in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(ss):
                for sx in range(ss):
                    fx, fy = x + (sx + 0.5) / ss, y + (sy + 0.5) / ss
                    c = [0.0, 0.0, 0.0, 0.0]
                    for sdf, col in layers:
                        if sdf(fx, fy) <= 0:
                            a = col[3]
                            for k in range(3):
                                c[k] = col[k] * a + c[k] * (1 - a)
                            c[3] = a + c[3] * (1 - a)
                    for k in range(4):
                        acc[k] += c[k]
            n = ss * ss
            a = acc[3] / n
            i = (y * w + x) * 4
            if a > 0:
                for k in range(3):
                    out[i + k] = int(round(min(1.0, acc[k] / n / a) * 255))
            out[i + 3] = int(round(a * 255))
    return out


WHITE = (1.0, 1.0, 1.0, 1.0)
AMBER = (1.0, 0.68, 0.16, 1.0)
RED = (0.95, 0.25, 0.2, 1.0)


def speaker(x, y):
    body = box(x, y, 34, 64, 12, 16, 3)
    cone = polygon(x, y, [(40, 48), (70, 24), (70, 104), (40, 80)])
    return min(body, cone)


def icons(folder):
    s = 128
    items = {
        "audio_on": [(speaker, WHITE),
                     (lambda x, y: arc(x, y, 70, 64, 22, 4.5, 0.9), WHITE),
                     (lambda x, y: arc(x, y, 70, 64, 40, 4.5, 0.85), WHITE)],
        "audio_off": [(speaker, WHITE),
                      (lambda x, y: min(segment(x, y, 84, 46, 116, 82, 5), segment(x, y, 84, 82, 116, 46, 5)), RED)],
        "leaderboard": [(lambda x, y: box(x, y, 64, 74, 16, 34, 3), AMBER),
                        (lambda x, y: box(x, y, 30, 88, 15, 20, 3), WHITE),
                        (lambda x, y: box(x, y, 98, 96, 15, 12, 3), WHITE),
                        (lambda x, y: polygon(x, y, [(64, 12), (71, 28), (57, 28)]), AMBER),
                        (lambda x, y: circle(x, y, 64, 26, 7), AMBER)],
        "rename": [(lambda x, y: segment(x, y, 40, 90, 96, 34, 11), WHITE),
                   (lambda x, y: segment(x, y, 90, 40, 100, 30, 11.5), AMBER),
                   (lambda x, y: polygon(x, y, [(22, 108), (28, 84), (46, 100)]), WHITE),
                   (lambda x, y: box(x, y, 76, 112, 34, 3, 1.5), WHITE)],
    }
    for name, layers in items.items():
        png(f"{folder}/{name}.png", s, s, render(s, s, layers))


def note(folder):
    w, h = 300, 200
    layers = [
        (lambda x, y: box(x, y, 152, 104, 140, 90, 18), (0, 0, 0, 0.35)),
        (lambda x, y: box(x, y, 150, 100, 140, 90, 18), (0.08, 0.09, 0.13, 0.88)),
        (lambda x, y: max(box(x, y, 150, 100, 140, 90, 18), -box(x, y, 150, 100, 136, 86, 14)), AMBER),
        (lambda x, y: circle(x, y, 150, 16, 7), AMBER),
    ]
    png(f"{folder}/note.png", w, h, render(w, h, layers, ss=2))


if __name__ == "__main__":
    icons(sys.argv[1])
    note(sys.argv[1])
