#!/usr/bin/env python3
"""Writes the library's bitmaps, icons and cursor as real BMP/ICO/CUR files.

The art is committed; run this again only to change it:
    python3 scripts/make-art.py
"""
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# the 16-colour VGA palette, as (r, g, b)
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
           (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
           (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, DARKBLUE, GREY, RED, BLUE, WHITE = 0, 4, 8, 9, 12, 15

# The monogram: a T whose stem ends in the foot of an L, 7 columns by 11 rows.
MONOGRAM = [
    "#######",
    "#######",
    "..##...",
    "..##...",
    "..##...",
    "..##...",
    "..##...",
    "..##...",
    "..##...",
    "..#####",
    "..#####",
]


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)


def pack4(rows):
    """rows of palette indexes, top first -> bottom-up 4 bpp pixel data"""
    out = b""
    for row in reversed(rows):
        line = bytearray()
        for i in range(0, len(row), 2):
            hi = row[i]
            lo = row[i + 1] if i + 1 < len(row) else 0
            line.append((hi << 4) | lo)
        while len(line) % 4:
            line.append(0)
        out += bytes(line)
    return out


def pack1(rows):
    """rows of 0/1 bits, top first -> bottom-up 1 bpp data"""
    out = b""
    for row in reversed(rows):
        line = bytearray()
        for i in range(0, len(row), 8):
            byte = 0
            for j, bit in enumerate(row[i:i + 8]):
                byte |= bit << (7 - j)
            line.append(byte)
        while len(line) % 4:
            line.append(0)
        out += bytes(line)
    return out


def info_header(width, height, bpp, image_bytes, colours):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, 0, image_bytes, 0, 0, colours, 0)


def write_bmp(path, rows):
    width, height = len(rows[0]), len(rows)
    pixels = pack4(rows)
    header = info_header(width, height, 4, len(pixels), 16) + palette_bytes()
    filehdr = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(pixels), 0, 0, 14 + len(header))
    with open(path, "wb") as f:
        f.write(filehdr + header + pixels)


def entry_bitmap(first_column):
    rows = [[WHITE] * 13 for _ in range(11)]
    for y, line in enumerate(MONOGRAM):
        for x, c in enumerate(line):
            if c == "#":
                rows[y][first_column + x] = BLUE
    return rows


def scaled_monogram(size, scale, ink):
    """a size x size image: white tile, grey frame, the monogram scaled up"""
    img = [[WHITE] * size for _ in range(size)]
    for i in range(size):
        img[0][i] = img[size - 1][i] = img[i][0] = img[i][size - 1] = GREY
    w, h = 7 * scale, 11 * scale
    ox, oy = (size - w) // 2, (size - h) // 2
    for y, line in enumerate(MONOGRAM):
        for x, c in enumerate(line):
            if c == "#":
                for dy in range(scale):
                    for dx in range(scale):
                        img[oy + y * scale + dy][ox + x * scale + dx] = ink
    return img


def icon_image(img):
    size = len(img)
    xor = pack4(img)
    andmask = pack1([[0] * size for _ in range(size)])
    header = info_header(size, size * 2, 4, len(xor) + len(andmask), 16)
    return header + palette_bytes() + xor + andmask


def write_ico(path, images):
    entries, blobs = b"", b""
    offset = 6 + 16 * len(images)
    for img in images:
        size = len(img)
        data = icon_image(img)
        entries += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        blobs += data
        offset += len(data)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, len(images)) + entries + blobs)


# A pointing hand, 32 x 32; '#' outline, '.' white fill. Fingertip at (5, 1).
HAND = [
    "    ##                          ",
    "   #..#                         ",
    "   #..#                         ",
    "   #..#                         ",
    "   #..#                         ",
    "   #..###                       ",
    "   #..#..###                    ",
    "   #..#..#..##                  ",
    "   #..#..#..#.#                 ",
    "####..#..#..#..#                ",
    "#..#..........#.#               ",
    "#..#............#               ",
    " #..............#               ",
    "  #.............#               ",
    "  #.............#               ",
    "   #...........#                ",
    "   #...........#                ",
    "    #.........#                 ",
    "    #.........#                 ",
    "    ###########                 ",
] + [" " * 32] * 12


def write_cursor(path, art, hotspot):
    size = 32
    # XOR 1 for white, 0 for black; AND 1 where transparent
    xor_rows, and_rows = [], []
    for line in art:
        line = line.ljust(size)
        xor_rows.append([1 if c == "." else 0 for c in line])
        and_rows.append([1 if c == " " else 0 for c in line])
    # shift the art so that the fingertip lies on the hot spot
    tip_x = art[0].index("#") + 0
    shift = hotspot[0] - tip_x
    if shift:
        xor_rows = [([0] * shift + r)[:size] if shift > 0 else (r[-shift:] + [0] * -shift) for r in xor_rows]
        and_rows = [([1] * shift + r)[:size] if shift > 0 else (r[-shift:] + [1] * -shift) for r in and_rows]
    mono_palette = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    xor, andmask = pack1(xor_rows), pack1(and_rows)
    data = info_header(size, size * 2, 1, len(xor) + len(andmask), 2) + mono_palette + xor + andmask
    entry = struct.pack("<BBBBHHII", size, size, 2, 0, hotspot[0], hotspot[1], len(data), 6 + 16)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 2, 1) + entry + data)


def main():
    write_bmp(os.path.join(ROOT, "server/art/entry9x.bmp"), entry_bitmap(6))   # columns 6..12
    write_bmp(os.path.join(ROOT, "server/art/entrynt.bmp"), entry_bitmap(3))   # columns 3..9
    write_ico(os.path.join(ROOT, "settings/art/treelace.ico"),
              [scaled_monogram(32, 2, BLUE), scaled_monogram(16, 1, BLUE)])
    write_cursor(os.path.join(ROOT, "settings/art/hand.cur"), HAND, (5, 1))
    write_ico(os.path.join(ROOT, "uninstaller/art/tluninst.ico"),
              [scaled_monogram(32, 2, RED), scaled_monogram(16, 1, RED)])


if __name__ == "__main__":
    main()
