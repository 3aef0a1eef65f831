#!/usr/bin/env python3
"""Draws the two background bitmaps of the chart pages (792 x 632, 24-bit BMP).

b1.bmp: the chart pages - a soft blue-grey sky fading into a horizon with
        gentle hills and a faint sun: light enough for black and grey
        drawing, deep enough that lime and yellow curves stand out.
b6.bmp: the table pages - a quiet paper tone with a faint top band.

No pixel is pure yellow (255,255,0) or lime (0,255,0): the bars' flood fills
stop at those colours. Run it to regenerate both files.
"""
import math
import struct
import sys

W, H = 792, 632


def write_bmp(path, pixel):
    row_pad = (4 - (W * 3) % 4) % 4
    size = 54 + (W * 3 + row_pad) * H
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", size, 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, size - 54, 2835, 2835, 0, 0))
        for y in range(H - 1, -1, -1):
            row = bytearray()
            for x in range(W):
                r, g, b = pixel(x, y)
                row += bytes((b, g, r))
            f.write(row + b"\0" * row_pad)


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def safe(c):
    r, g, b = c
    if (r, g, b) in ((255, 255, 0), (0, 255, 0)):
        b += 1
    return (r, g, b)


def charts(x, y):
    sky_top, sky_low = (168, 186, 210), (198, 210, 226)
    c = mix(sky_top, sky_low, y / 420.0)
    # faint sun glow in the upper right corner
    d = math.hypot(x - 700, y - 40)
    c = mix(c, (222, 216, 196), max(0.0, 1.0 - d / 160.0) * 0.7)
    # two soft hills below the charts
    hill1 = 520 + 28 * math.sin(x / 130.0) + 10 * math.sin(x / 47.0)
    hill2 = 560 + 20 * math.sin(x / 90.0 + 1.3)
    if y > hill1:
        c = mix((208, 224, 204), (196, 214, 190), (y - hill1) / 120.0)
    if y > hill2:
        c = mix((192, 212, 186), (180, 202, 174), (y - hill2) / 80.0)
    return safe(c)


def tables(x, y):
    c = mix((247, 246, 241), (242, 240, 233), y / H)
    if y < 26:
        c = mix((228, 236, 244), c, y / 26.0)
    # a very light weave so the page does not look flat
    if (x + y) % 6 == 0:
        c = mix(c, (238, 236, 228), 0.35)
    return safe(c)


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    write_bmp(folder + "/b1.bmp", charts)
    write_bmp(folder + "/b6.bmp", tables)
