#!/usr/bin/env python3
"""Draws the preview's image cursors (resources/cursors, 16 x 16 PNG): white shapes with a black
edge, 4 x 4 samples a pixel. Standard library only; run again only to change them."""
import math
import os
import struct
import zlib

SIZE = 16
SUB = 4
EDGE = 1.0  # the black edge's width in pixels


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def polygon(points):
    def dist(x, y):  # negative inside
        inside = False
        n = len(points)
        d = min(seg_dist(x, y, *points[i], *points[(i + 1) % n]) for i in range(n))
        for i in range(n):
            (x1, y1), (x2, y2) = points[i], points[(i + 1) % n]
            if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                inside = not inside
        return -d if inside else d
    return dist


def arc(cx, cy, radius, width, start, end):  # degrees, counter-clockwise from +x, y down
    def dist(x, y):
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        span = (end - start) % 360
        if (a - start) % 360 <= span:
            return abs(math.hypot(x - cx, y - cy) - radius) - width / 2
        ends = [(cx + radius * math.cos(math.radians(t)), cy - radius * math.sin(math.radians(t))) for t in (start, end)]
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - width / 2
    return dist


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def arrow_head(tip, direction, length, half_width):
    tx, ty = tip
    dx, dy = math.cos(math.radians(direction)), -math.sin(math.radians(direction))
    bx, by = tx - dx * length, ty - dy * length
    return polygon([(tx, ty), (bx - dy * half_width, by + dx * half_width), (bx + dy * half_width, by - dx * half_width)])


def render(shape):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            fill = edge = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    d = shape(px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB)
                    if d <= 0:
                        fill += 1
                    elif d <= EDGE:
                        edge += 1
            total = SUB * SUB
            alpha = (fill + edge) / total
            grey = 0 if fill + edge == 0 else round(255 * fill / (fill + edge))
            row += bytes([grey, grey, grey, round(255 * alpha)])
        rows.append(bytes(row))
    return b"".join(rows)


def write_png(path, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def rotate_shape():
    # An arc open at the top, its right end carrying the arrow head along the turn.
    end = (8 + 5 * math.cos(math.radians(30)), 8 - 5 * math.sin(math.radians(30)))
    tip = (end[0] + 3.6 * math.cos(math.radians(120)), end[1] - 3.6 * math.sin(math.radians(120)))
    return union(arc(8, 8, 5, 1.6, 150, 30), arrow_head(tip, 120, 4.2, 2.8))


CURSORS = {
    # Hot spot 8, 8: a turning arrow.
    "cursor_rotate": rotate_shape(),
    # Hot spot 8, 8: the turning arrow round its centre.
    "cursor_center_rotate": union(rotate_shape(), disc(8, 8, 1.5)),
    # Hot spot 0, 0: a pointer with a four-way cross.
    "cursor_pos_move": union(
        polygon([(1.2, 1.2), (1.2, 10), (3.6, 7.8), (5.6, 11.2), (7, 10.4), (5.2, 7.2), (8.4, 7.2)]),
        polygon([(11, 7.5), (12, 9), (11.5, 9), (11.5, 11.5), (14, 11.5), (14, 11), (15.2, 12), (14, 13), (14, 12.5),
                 (11.5, 12.5), (11.5, 15), (12, 15), (11, 15.8), (10, 15), (10.5, 15), (10.5, 12.5), (8, 12.5),
                 (8, 13), (6.8, 12), (8, 11), (8, 11.5), (10.5, 11.5), (10.5, 9), (10, 9)])),
    # Hot spot 8, 8: a key-frame diamond.
    "cursor_key_time": polygon([(8, 2.5), (13.5, 8), (8, 13.5), (2.5, 8)]),
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "cursors")
    os.makedirs(folder, exist_ok=True)
    for name, shape in CURSORS.items():
        write_png(os.path.join(folder, name + ".png"), render(shape))
        print(name)
