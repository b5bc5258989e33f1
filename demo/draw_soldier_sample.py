#!/usr/bin/env python3
"""Draws demo/samples/Soldier 0000.pcx: one 120 x 90 frame of a small soldier standing on a
plain background, stored the way game sprite frames are: 8 bits per pixel in one plane,
run-length encoded row by row, with the 256-colour palette block at the end.

Plain Python, no imaging library:  python3 demo/draw_soldier_sample.py
"""
import os
import struct

WIDTH, HEIGHT = 120, 90

# Palette: index -> (red, green, blue). Index 0 is the background, as in most sprite sets.
COLOURS = {
    "background": (0, (196, 180, 136)),
    "shadow": (1, (150, 136, 100)),
    "helmet": (2, (78, 92, 46)),
    "helmet_rim": (3, (56, 66, 32)),
    "skin": (4, (224, 172, 128)),
    "eye": (5, (30, 24, 20)),
    "tunic": (6, (104, 120, 64)),
    "tunic_dark": (7, (80, 94, 48)),
    "belt": (8, (96, 64, 32)),
    "buckle": (9, (212, 190, 90)),
    "trousers": (10, (70, 82, 44)),
    "boot": (11, (36, 30, 26)),
    "rifle_wood": (12, (120, 78, 40)),
    "rifle_metal": (13, (60, 60, 66)),
    "pack": (14, (112, 100, 66)),
}


def palette_bytes():
    table = [(0, 0, 0)] * 256
    for index, rgb in COLOURS.values():
        table[index] = rgb
    # The unused entries hold a ramp, so that a wrong index shows up in an odd colour.
    for i in range(16, 256):
        table[i] = (i, 255 - i, (i * 5) % 256)
    return bytes(v for rgb in table for v in rgb)


class Canvas:
    def __init__(self):
        self.pixels = [[COLOURS["background"][0]] * WIDTH for _ in range(HEIGHT)]

    def put(self, x, y, colour):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            self.pixels[y][x] = COLOURS[colour][0]

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def ellipse(self, cx, cy, rx, ry, colour):
        for y in range(cy - ry, cy + ry + 1):
            for x in range(cx - rx, cx + rx + 1):
                if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 < 1.0:
                    self.put(x, y, colour)

    def line(self, x0, y0, x1, y1, colour, thickness=1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            x = round(x0 + (x1 - x0) * i / steps)
            y = round(y0 + (y1 - y0) * i / steps)
            self.rect(x, y, x + thickness - 1, y + thickness - 1, colour)


def draw_soldier(c):
    c.ellipse(60, 80, 17, 4, "shadow")
    # Legs and boots, the front leg a step ahead.
    c.rect(53, 60, 58, 76, "trousers")
    c.rect(62, 60, 67, 75, "trousers")
    c.rect(52, 76, 59, 79, "boot")
    c.rect(62, 75, 70, 78, "boot")
    # Pack on the back, then the tunic over it.
    c.rect(46, 36, 52, 52, "pack")
    c.rect(51, 34, 69, 58, "tunic")
    c.rect(51, 34, 54, 58, "tunic_dark")
    c.rect(51, 55, 69, 57, "belt")
    c.rect(59, 55, 61, 57, "buckle")
    # Head, helmet and face looking right.
    c.ellipse(61, 26, 7, 7, "skin")
    c.ellipse(60, 21, 9, 6, "helmet")
    c.rect(51, 24, 70, 25, "helmet_rim")
    c.put(65, 27, "eye")
    c.rect(58, 32, 64, 34, "skin")
    # Rifle held across the body, muzzle up and forward.
    c.line(50, 58, 80, 30, "rifle_wood", 2)
    c.line(72, 37, 84, 26, "rifle_metal", 2)
    # Arms: one to the stock, one to the barrel.
    c.line(56, 38, 56, 50, "tunic_dark", 3)
    c.line(66, 38, 72, 44, "tunic", 3)
    c.rect(54, 50, 57, 52, "skin")
    c.rect(72, 42, 74, 44, "skin")


def encode_row(row):
    """PCX run-length encoding of one row: runs of up to 63 equal bytes, and every byte of
    192 or more, are stored as (192 + count, value)."""
    out = bytearray()
    i = 0
    while i < len(row):
        run = 1
        while i + run < len(row) and run < 63 and row[i + run] == row[i]:
            run += 1
        if run > 1 or row[i] >= 0xC0:
            out += bytes((0xC0 | run, row[i]))
        else:
            out.append(row[i])
        i += run
    return bytes(out)


def pcx_bytes(pixels):
    bytes_per_line = WIDTH + WIDTH % 2
    header = struct.pack("<4B6H", 10, 5, 1, 8, 0, 0, WIDTH - 1, HEIGHT - 1, 72, 72)
    header += bytes(48) + bytes((0, 1)) + struct.pack("<4H", bytes_per_line, 1, WIDTH, HEIGHT) + bytes(54)
    assert len(header) == 128
    data = b"".join(encode_row(bytes(row) + bytes(bytes_per_line - WIDTH)) for row in pixels)
    return header + data + b"\x0c" + palette_bytes()


def main():
    canvas = Canvas()
    draw_soldier(canvas)
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "samples", "Soldier 0000.pcx")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as f:
        f.write(pcx_bytes(canvas.pixels))
    print(target)


if __name__ == "__main__":
    main()
