#!/usr/bin/env python3
"""Writes the engine's cursor and icon resources: an invisible 32x32 monochrome
cursor (hot spot 0,0, AND mask all ones, XOR mask all zeros) and the main icon."""
import struct
import sys


def bitmap_header(width, height, bits):
    return struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, bits, 0, 0, 0, 0, 0, 0)


def cursor():
    image = bitmap_header(32, 32, 1)
    image += struct.pack('<II', 0x000000, 0xFFFFFF)  # palette: black, white
    image += bytes(32 * 4)                            # XOR mask: nothing drawn
    image += b'\xff' * (32 * 4)                       # AND mask: every pixel transparent
    head = struct.pack('<HHH', 0, 2, 1)
    entry = struct.pack('<BBBBHHII', 32, 32, 2, 0, 0, 0, len(image), 22)
    return head + entry + image


def icon():
    palette = [(0, 0, 0), (40, 20, 90), (255, 220, 80), (255, 255, 255)] + [(0, 0, 0)] * 12
    pixels = [[0] * 32 for _ in range(32)]
    opaque = [[False] * 32 for _ in range(32)]
    for y in range(32):
        for x in range(32):
            dx, dy = x - 15.5, y - 15.5
            if dx * dx + dy * dy <= 15.5 * 15.5:
                opaque[y][x] = True
                pixels[y][x] = 1
                # a four-pointed glimmer
                ax, ay = abs(dx), abs(dy)
                if ax * ay <= 6 and ax + ay <= 14:
                    pixels[y][x] = 2
                if ax + ay <= 3:
                    pixels[y][x] = 3
    image = bitmap_header(32, 32, 4)
    for r, g, b in palette:
        image += struct.pack('<BBBB', b, g, r, 0)
    for y in reversed(range(32)):
        row = bytearray()
        for x in range(0, 32, 2):
            row.append((pixels[y][x] << 4) | pixels[y][x + 1])
        image += bytes(row)
    for y in reversed(range(32)):
        bits = 0
        for x in range(32):
            if not opaque[y][x]:
                bits |= 1 << (31 - x)
        image += struct.pack('>I', bits)
    head = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', 32, 32, 16, 0, 1, 4, len(image), 22)
    return head + entry + image


if __name__ == '__main__':
    out = sys.argv[1] if len(sys.argv) > 1 else '.'
    with open(out + '/glimmerframe.cur', 'wb') as f:
        f.write(cursor())
    with open(out + '/main.ico', 'wb') as f:
        f.write(icon())
