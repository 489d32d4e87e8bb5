#!/usr/bin/env python3
"""Writes LedPictures.cpp, the lamp pictures of fNiceLED: 18 x 17 pixels each, rows from the
top, three bytes (red, green, blue) a pixel. Each is a round lamp 17 pixels across in columns
0-16 and rows 0-16 on the background grey (216, 216, 216), which also fills column 17 and every
pixel the disc does not touch: the lit lamps shaded in their colour (darker towards the rim, a
highlight towards the top left), the dark one the same in greys.

    LedPictures.py [--output LedPictures.cpp] [--preview lamps.png]

--preview writes the five pictures side by side, eight times enlarged, for people to look at.
Standard library only.
"""

import argparse
import math
import struct
import zlib

WIDTH, HEIGHT = 18, 17
BACKGROUND = (216, 216, 216)
# The disc: centre and radius in pixel units, pixel (x, y) covering [x, x + 1] x [y, y + 1].
CENTRE = 8.5
RADIUS = 8.5
SAMPLES = 4  # per pixel and axis
VALUES_PER_LINE = 18
RIM_WIDTH = 1.1  # the darker ring at the edge
RIM_SHADE = 0.62
BODY_FALLOFF = 0.45  # how much darker the body gets towards the rim
HIGHLIGHT_X, HIGHLIGHT_Y = 5.6, 5.0
HIGHLIGHT_SPREAD = 2.1

# In the order of the library's data.
LAMPS = [
    ("LedOff", (150, 150, 150), 0.45),
    ("LedBlue", (40, 80, 235), 0.8),
    ("LedRed", (235, 35, 30), 0.8),
    ("LedGreen", (40, 205, 50), 0.8),
    ("LedYellow", (240, 215, 35), 0.8),
]


def shade(base, highlight, x, y):
    """The lamp's colour at the point (x, y) inside the disc."""
    distance = math.hypot(x - CENTRE, y - CENTRE)
    body = 1 - BODY_FALLOFF * (distance / RADIUS) ** 3
    if distance > RADIUS - RIM_WIDTH:
        body *= RIM_SHADE
    glow = highlight * math.exp(
        -((x - HIGHLIGHT_X) ** 2 + (y - HIGHLIGHT_Y) ** 2) / (2 * HIGHLIGHT_SPREAD**2))
    return [channel * body + (255 - channel * body) * glow for channel in base]


def picture(base, highlight):
    pixels = []
    for row in range(HEIGHT):
        for column in range(WIDTH):
            inside = []
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = column + (sx + 0.5) / SAMPLES
                    y = row + (sy + 0.5) / SAMPLES
                    if math.hypot(x - CENTRE, y - CENTRE) <= RADIUS:
                        inside.append(shade(base, highlight, x, y))
            coverage = len(inside) / SAMPLES**2
            if column == WIDTH - 1 or not inside:
                pixels.append(BACKGROUND)
                continue
            mean = [sum(sample[i] for sample in inside) / len(inside) for i in range(3)]
            blended = [m * coverage + b * (1 - coverage) for m, b in zip(mean, BACKGROUND)]
            pixels.append(tuple(max(0, min(255, round(value))) for value in blended))
    return pixels


def source(pictures):
    lines = [
        "// The lamp pictures of fNiceLED, written by LedPictures.py (edit that, not this).",
        '#include "LedPictures.h"',
        "",
        "// clang-format off",
        'extern "C" {',
    ]
    for name, pixels in pictures:
        data = [channel for pixel in pixels for channel in pixel]
        assert len(data) == WIDTH * HEIGHT * 3
        lines.append("")
        lines.append(f"__attribute__((visibility(\"default\"))) extern const unsigned char "
                     f"{name}[kLedPictureBytes] = {{")
        # Six pixels a line, three lines a row.
        for start in range(0, len(data), VALUES_PER_LINE):
            values = data[start:start + VALUES_PER_LINE]
            lines.append("    " + ", ".join(str(value) for value in values) + ",")
        lines.append("};")
    lines.append("")
    lines.append('} // extern "C"')
    lines.append("// clang-format on")
    return "\n".join(lines) + "\n"


def write_png(path, pictures, scale=8):
    gap = 2
    width = len(pictures) * (WIDTH + gap) * scale
    height = HEIGHT * scale
    rows = []
    for y in range(height):
        row = bytearray([0])
        for _, pixels in pictures:
            for x in range((WIDTH + gap) * scale):
                column = x // scale
                row += bytes(pixels[(y // scale) * WIDTH + column]) if column < WIDTH else bytes(
                    (255, 255, 255))
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default="LedPictures.cpp")
    parser.add_argument("--preview")
    arguments = parser.parse_args()
    pictures = [(name, picture(base, highlight)) for name, base, highlight in LAMPS]
    with open(arguments.output, "w") as out:
        out.write(source(pictures))
    if arguments.preview:
        write_png(arguments.preview, pictures)


if __name__ == "__main__":
    main()
