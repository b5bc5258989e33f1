#!/usr/bin/env python3
"""Writes src/FormMain/PlaceholderBits.cpp: the 64 x 64 "Missing Frame" picture shown in place of a
frame whose file is not listed. The letters are a small bold sans-serif pixel face drawn here
by hand, so the picture is the same on every machine and needs no font at run time.

    python3 src/FormMain/tools/make_placeholder.py > src/FormMain/PlaceholderBits.cpp
"""
import sys

# Cap height 10 rows, x-height 6 rows, descender 3 rows. '#' is ink.
GLYPHS = {
    "M": [
        "###......###",
        "###......###",
        "####....####",
        "##.##..##.##",
        "##.##..##.##",
        "##..####..##",
        "##..####..##",
        "##...##...##",
        "##...##...##",
        "##........##",
    ],
    "i": ["##", "##", "..", "##", "##", "##", "##", "##", "##"],
    "s": [
        ".#####.",
        "##...##",
        ".####..",
        "...####",
        "##...##",
        ".#####.",
    ],
    "n": [
        "##.###.",
        "###..##",
        "##...##",
        "##...##",
        "##...##",
        "##...##",
    ],
    "g": [
        ".######",
        "##...##",
        "##...##",
        "##...##",
        "##..###",
        ".###.##",
        ".....##",
        "##...##",
        ".#####.",
    ],
    "F": [
        "#######",
        "#######",
        "##.....",
        "##.....",
        "######.",
        "######.",
        "##.....",
        "##.....",
        "##.....",
        "##.....",
    ],
    "r": [
        "##.##",
        "#####",
        "###..",
        "##...",
        "##...",
        "##...",
    ],
    "a": [
        "..####.",
        ".....##",
        ".######",
        "##...##",
        "##..###",
        ".###.##",
    ],
    "m": [
        "##.##..##.",
        "##########",
        "##..##..##",
        "##..##..##",
        "##..##..##",
        "##..##..##",
    ],
    "e": [
        ".####.",
        "##..##",
        "######",
        "##....",
        "##..##",
        ".####.",
    ],
}
CAP_ROWS = {"M", "F"}  # glyphs whose first row is the cap line
DOTTED = {"i"}  # glyphs whose dot stands two rows above the x-height


def draw(canvas, word, left, baseline, gap):
    x = left
    for ch in word:
        rows = GLYPHS[ch]
        if ch in CAP_ROWS:
            top = baseline - 9
        elif ch in DOTTED:
            top = baseline - 8
        else:
            top = baseline - 5
        for dy, row in enumerate(rows):
            for dx, cell in enumerate(row):
                if cell == "#":
                    canvas[top + dy][x + dx] = 1
        x += len(rows[0]) + gap
    return x - gap - 1


def bounds(canvas):
    ink = [(x, y) for y in range(64) for x in range(64) if canvas[y][x]]
    xs = [p[0] for p in ink]
    ys = [p[1] for p in ink]
    return min(xs), max(xs), min(ys), max(ys), len(ink)


def main():
    canvas = [[0] * 64 for _ in range(64)]
    right = draw(canvas, "Missing", 7, 25, 1)
    assert right == 56, right
    right = draw(canvas, "Frame", 14, 41, 1)
    assert right == 52, right
    top = [[0] * 64 for _ in range(64)]
    draw(top, "Missing", 7, 25, 1)
    assert bounds(top)[:4] == (7, 56, 16, 28), bounds(top)
    bottom = [[0] * 64 for _ in range(64)]
    draw(bottom, "Frame", 14, 41, 1)
    assert bounds(bottom)[:4] == (14, 52, 32, 41), bounds(bottom)
    count = bounds(canvas)[4]
    if count != 363:
        sys.exit(f"the placeholder has {count} black pixels, not 363")
    out = sys.stdout
    out.write("// Written by src/FormMain/tools/make_placeholder.py; edit the glyphs there, not here.\n")
    out.write('#include "PlaceholderBits.h"\n\nnamespace kestrova {\n\n')
    out.write("")
    out.write("const uint64_t PlaceholderRows[PlaceholderSide] = {\n")
    for y in range(64):
        value = 0
        for x in range(64):
            if canvas[y][x]:
                value |= 1 << (63 - x)
        out.write(f"    0x{value:016X}ull,\n")
    out.write("};\n\n}  // namespace kestrova\n")


if __name__ == "__main__":
    main()
