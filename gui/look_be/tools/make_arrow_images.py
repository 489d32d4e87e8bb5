#!/usr/bin/env python3
"""Writes ArrowImages.cpp, the twelve arrow images of the look's scroll bars: rows from the top,
three bytes (red, green, blue) a pixel, every pixel a grey, 546 bytes each. The left and right
images are 14 wide and 13 high, the up and down images 13 wide and 14 high.

The triangle is drawn once, pointing right, and mirrored (left) or turned (up, down); each image
then gets the face and the edges of its state:
  passive   white top row and left column, (192) bottom row and right column, (208) where a
            light edge meets a dark one; a (217) face with a little (226) and (208); the
            triangle outlined in (88) to (168) with white highlights inside;
  pressed   the bevel reversed, (144) and (208); a darker face; the triangle in (72) to (128)
            with (200) highlights;
  disabled  white top row and left column, a (245) face and the triangle's outline in (200);
            left and right have a (192) bottom row, up and down a (192) right column.

    make_arrow_images.py [--output ArrowImages.cpp] [--preview arrows.png]

--preview writes the twelve images, eight times enlarged, for people to look at. Standard
library only.
"""

import argparse
import struct
import zlib

LONG, SHORT = 14, 13  # along and across the arrow's bar
PIXEL_BYTES = 3
IMAGE_BYTES = LONG * SHORT * PIXEL_BYTES
VALUES_PER_LINE = 21  # seven pixels

# The right-pointing triangle: for each column, the rows it covers (14 x 13 image).
TRIANGLE_COLUMNS = {3: (2, 10), 4: (2, 10), 5: (3, 9), 6: (3, 9), 7: (4, 8), 8: (4, 8),
                    9: (5, 7), 10: (6, 6)}

# Kinds of triangle pixel, by where they lie.
BACK, UPPER, LOWER, APEX, HIGHLIGHT, INSIDE = range(6)

# Each state's greys: the bevel (light edge, dark edge, where they meet), the face, the face's
# light and dark touches (None: no touch) and the triangle's pixels by kind (None: the face).
STATES = {
    "": dict(light=255, dark=192, meet=208, face=217, touch_light=226, touch_dark=208,
             triangle={BACK: 168, UPPER: 128, LOWER: 88, APEX: 104, HIGHLIGHT: 255,
                       INSIDE: 217}),
    "Active": dict(light=144, dark=208, meet=176, face=176, touch_light=184, touch_dark=168,
                   triangle={BACK: 128, UPPER: 104, LOWER: 72, APEX: 88, HIGHLIGHT: 200,
                             INSIDE: 176}),
    "Disabled": dict(light=255, dark=None, meet=None, face=245, touch_light=None,
                     touch_dark=None,
                     triangle={BACK: 200, UPPER: 200, LOWER: 200, APEX: 200, HIGHLIGHT: None,
                               INSIDE: None}),
}

DIRECTIONS = ["Left", "Right", "Up", "Down"]


def triangle_right():
    """The kind of each pixel of the right-pointing triangle, {(x, y): kind}."""
    inside = {(x, y) for x, (top, bottom) in TRIANGLE_COLUMNS.items()
              for y in range(top, bottom + 1)}
    apex_x = max(TRIANGLE_COLUMNS)
    back_x = min(TRIANGLE_COLUMNS)
    middle = (SHORT - 1) // 2
    kinds = {}
    for (x, y) in inside:
        edge = any((x + dx, y + dy) not in inside
                   for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
        if x == apex_x:
            kinds[(x, y)] = APEX
        elif edge and x == back_x:
            kinds[(x, y)] = BACK
        elif edge:
            kinds[(x, y)] = UPPER if y < middle else LOWER
    # Highlights: the inside pixels touching the back or the upper edge.
    for (x, y) in inside:
        if (x, y) in kinds:
            continue
        lit = any(kinds.get((x + dx, y + dy)) in (BACK, UPPER)
                  for dx, dy in ((-1, 0), (0, -1), (-1, -1)))
        kinds[(x, y)] = HIGHLIGHT if lit else INSIDE
    return kinds


def turned(kinds, direction):
    """The right-pointing triangle mirrored or turned to direction, in that image's size."""
    result = {}
    for (x, y), kind in kinds.items():
        if direction == "Right":
            point = (x, y)
        elif direction == "Left":
            point = (LONG - 1 - x, y)
        elif direction == "Up":
            point = (y, LONG - 1 - x)  # a quarter turn counter-clockwise
        else:
            point = (y, x)  # up, mirrored top to bottom
        result[point] = kind
    return result


def image(direction, state):
    horizontal = direction in ("Left", "Right")
    width, height = (LONG, SHORT) if horizontal else (SHORT, LONG)
    greys = STATES[state]
    pixels = [[greys["face"]] * width for _ in range(height)]
    # The face's touches: light inside the top-left corner, dark inside the bottom-right one.
    if greys["touch_light"] is not None:
        for x, y in ((1, 1), (2, 1), (1, 2)):
            pixels[y][x] = greys["touch_light"]
        for x, y in ((width - 2, height - 2), (width - 3, height - 2), (width - 2, height - 3)):
            pixels[y][x] = greys["touch_dark"]
    # The edges: the dark ones first, so the light ones win the top-left corner.
    if greys["dark"] is not None:
        for x in range(width):
            pixels[height - 1][x] = greys["dark"]
        for y in range(height):
            pixels[y][width - 1] = greys["dark"]
    elif state == "Disabled":
        if horizontal:
            pixels[height - 1] = [192] * width
        else:
            for y in range(height):
                pixels[y][width - 1] = 192
    for x in range(width):
        pixels[0][x] = greys["light"]
    for y in range(height):
        pixels[y][0] = greys["light"]
    if greys["meet"] is not None:
        pixels[0][width - 1] = greys["meet"]
        pixels[height - 1][0] = greys["meet"]
    for (x, y), kind in turned(triangle_right(), direction).items():
        if greys["triangle"][kind] is not None:
            pixels[y][x] = greys["triangle"][kind]
    return width, height, pixels


def all_images():
    return [(f"BeScrollBar{direction}{state}", image(direction, state))
            for direction in DIRECTIONS for state in STATES]


def source(images):
    lines = [
        "// The arrow images of the look's scroll bars, written by tools/make_arrow_images.py"
        " (edit",
        "// that, not this).",
        '#include "ArrowImages.h"',
        "",
        "// clang-format off",
        'extern "C" {',
    ]
    for name, (width, height, pixels) in images:
        data = [grey for row in pixels for grey in row for _ in range(PIXEL_BYTES)]
        assert len(data) == IMAGE_BYTES
        lines.append("")
        lines.append(f"__attribute__((visibility(\"default\"))) extern const unsigned char "
                     f"{name}[kArrowImageBytes] = {{")
        for start in range(0, len(data), VALUES_PER_LINE):
            values = data[start:start + VALUES_PER_LINE]
            lines.append("    " + ", ".join(str(value) for value in values) + ",")
        lines.append("};")
    lines.append("")
    lines.append('} // extern "C"')
    lines.append("// clang-format on")
    return "\n".join(lines) + "\n"


def write_png(path, images, scale=8):
    gap = 2
    cell = LONG + gap
    width = len(STATES) * cell * scale
    height = len(DIRECTIONS) * cell * scale
    sheet = [[255] * (len(STATES) * cell) for _ in range(len(DIRECTIONS) * cell)]
    for index, (_, (w, h, pixels)) in enumerate(images):
        row, column = divmod(index, len(STATES))
        for y in range(h):
            for x in range(w):
                sheet[row * cell + y][column * cell + x] = pixels[y][x]
    rows = []
    for y in range(height):
        line = bytearray([0])
        for x in range(width):
            line += bytes([sheet[y // scale][x // scale]] * 3)
        rows.append(bytes(line))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default="ArrowImages.cpp")
    parser.add_argument("--preview")
    arguments = parser.parse_args()
    images = all_images()
    with open(arguments.output, "w") as out:
        out.write(source(images))
    if arguments.preview:
        write_png(arguments.preview, images)


if __name__ == "__main__":
    main()
