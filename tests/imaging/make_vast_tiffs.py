#!/usr/bin/python3
"""Writes two small TIFF files that declare vast pictures, with enough data
behind them to fill the pictures, so that only their size refuses them:

  FOLDER/g4.tif       26000 x 27000 bilevel, CCITT Group 4, about 40 KB
  FOLDER/deflate.tif  20000 x 20000 8-bit grey, deflate, about 390 KB

usage: make_vast_tiffs.py FOLDER
"""
import struct
import sys
import zlib


def tiff(width, length, bits, compression, photometric, rows_per_strip, strips):
    """A little-endian TIFF: header, strip data, strip tables, directory."""
    out = bytearray(b"II*\0\0\0\0\0")
    offsets = []
    for data in strips:
        offsets.append(len(out))
        out += data
    counts = [len(s) for s in strips]

    def table(values):
        if len(values) == 1:
            return values[0]
        at = len(out)
        out.extend(struct.pack("<%dI" % len(values), *values))
        return at

    offsets_at = table(offsets)
    counts_at = table(counts)
    ifd = len(out)
    struct.pack_into("<I", out, 4, ifd)
    entries = [
        (256, 4, 1, width), (257, 4, 1, length), (258, 3, 1, bits),
        (259, 3, 1, compression), (262, 3, 1, photometric),
        (273, 4, len(strips), offsets_at), (277, 3, 1, 1),
        (278, 4, 1, rows_per_strip), (279, 4, len(strips), counts_at),
    ]
    out += struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        out += struct.pack("<HHII", tag, kind, count, value)
    out += struct.pack("<I", 0)
    return bytes(out)


def group4_white(width, length, size):
    """White rows in Group 4: each row repeats the white row above it, one
    vertical-mode code (the bit 1) per row; then the end of the block and
    filler up to `size` bytes."""
    bits = "1" * length + "000000000001" * 2
    bits += "0" * (-len(bits) % 8)
    data = int(bits, 2).to_bytes(len(bits) // 8, "big")
    return data + bytes(size - len(data))


def main():
    folder = sys.argv[1]
    with open(folder + "/g4.tif", "wb") as f:
        f.write(tiff(26000, 27000, 1, 4, 0, 27000, [group4_white(26000, 27000, 40000)]))
    # Twenty strips of 1000 black rows, each compressed once and repeated.
    rows = 1000
    strip = zlib.compress(bytes(20000 * rows), 9)
    with open(folder + "/deflate.tif", "wb") as f:
        f.write(tiff(20000, 20000, 8, 8, 1, rows, [strip] * 20))


if __name__ == "__main__":
    main()
