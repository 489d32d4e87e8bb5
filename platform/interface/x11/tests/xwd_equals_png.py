# Compares a window dump (xwd) with a PNG snapshot pixel by pixel: exit 0 when every pixel's
# red, green and blue are equal, 1 with the first difference otherwise.
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, ncolors = fields[0], fields[19]
    width, height = fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    if bits_per_pixel != 32:
        sys.exit("xwd: %d bits per pixel" % bits_per_pixel)
    pixels = data[header_size + ncolors * 12:]
    order = "<" if byte_order == 0 else ">"

    def channel(value, mask):
        shift = (mask & -mask).bit_length() - 1
        return (value & mask) >> shift

    rows = []
    for y in range(height):
        row = pixels[y * bytes_per_line:y * bytes_per_line + width * 4]
        values = struct.unpack(order + "%dI" % width, row)
        rows.append([tuple(channel(v, m) for m in masks) for v in values])
    return width, height, rows


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    assert depth == 8 and color in (2, 6)
    step = 3 if color == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
                best = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + best) & 255
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        previous = line
    return width, height, rows


dump, snapshot = read_xwd(sys.argv[1]), read_png(sys.argv[2])
if dump[:2] != snapshot[:2]:
    sys.exit("sizes differ: xwd %dx%d, png %dx%d" % (dump[0], dump[1], snapshot[0], snapshot[1]))
for y in range(dump[1]):
    for x in range(dump[0]):
        if dump[2][y][x] != snapshot[2][y][x]:
            sys.exit("pixel (%d, %d): xwd %s, png %s" % (x, y, dump[2][y][x], snapshot[2][y][x]))
