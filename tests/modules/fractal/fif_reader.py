"""An independent reader of the fractal bitstream (.fif).

Walks the header, the tiling of the picture into power-of-two squares and
each square's quadtree, checks the range of every field, and prints
    ok leaves=<n> bits=<consumed> size=<bytes>
followed by one line "flat <x> <y> <side> <value>" for every leaf whose
scale index is the zero scale (its block decodes to that flat value).
On any violation it prints "bad <reason>" and exits with status 1.

Usage: fif_reader.py FILE WIDTH HEIGHT
"""
import math
import sys


class Bits:
    """Bits come from each byte's most significant end; a field's least
    significant bit comes first."""

    def __init__(self, data):
        self.data = data
        self.pos = 0

    def read(self, n):
        value = 0
        for k in range(n):
            byte = self.pos // 8
            if byte >= len(self.data):
                raise ValueError("file ends inside a field")
            bit = (self.data[byte] >> (7 - self.pos % 8)) & 1
            value |= bit << k
            self.pos += 1
        return value


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    data = open(path, "rb").read()
    bits = Bits(data)
    try:
        S = bits.read(4)
        O = bits.read(4)
        dmin = bits.read(4)
        dmax = bits.read(4)
        step = bits.read(4)
        step_type = bits.read(1)
        domain_type = bits.read(2)
        W = bits.read(12)
        H = bits.read(12)
        if not (1 <= S <= 8 and 1 <= O <= 8):
            raise ValueError("scale or offset bits")
        if (W, H) != (width, height):
            raise ValueError("size %dx%d" % (W, H))
        E = min(int(math.floor(math.log2(W))), int(math.floor(math.log2(H))))
        P = 2 ** E
        if not (1 <= dmin <= dmax <= E):
            raise ValueError("depths %d %d" % (dmin, dmax))
        # Domains of each level: side twice the range side at that depth.
        levels = []
        for l in range(dmax - dmin + 1):
            side = P >> (dmin + l - 1)
            if domain_type == 2:
                hstep = step
            else:
                base = (P >> (dmax - l - 1)) if domain_type == 1 else side
                hstep = base * step if step_type == 1 else (base // step if step else 0)
            if hstep < 1:
                raise ValueError("domain step")
            nh = (W - side) // hstep + 1
            nv = (H - side) // hstep + 1
            count = nh * nv
            levels.append((side, hstep, nh, nv, count, (count - 1).bit_length()))
        zero = int(0.5 + 2 ** S / 2)
        leaves = []
        areas = [0]

        def leaf(x, y, side, depth):
            side_d, hstep, nh, nv, count, index_bits = levels[depth - dmin]
            if side_d != 2 * side:
                raise ValueError("domain side")
            areas[0] += side * side
            i = bits.read(S)
            k = bits.read(O)
            if i != zero:
                bits.read(3)
                index = bits.read(index_bits)
                if index >= count:
                    raise ValueError("domain index %d of %d" % (index, count))
                if (index % nh) * hstep + side_d > W or (index // nh) * hstep + side_d > H:
                    raise ValueError("domain outside")
                leaves.append(None)
            else:
                b = k / (2 ** O - 1) * 255.0
                value = int(min(255.0, max(0.0, b + 0.5)))
                leaves.append((x, y, side, value))

        def square(x, y, side, depth):
            if depth < dmin:
                split = True
            elif depth >= dmax:
                split = False
            else:
                split = bits.read(1) == 1
            if split:
                if depth >= dmax:
                    raise ValueError("split below the smallest block")
                h = side // 2
                for qx, qy in ((x, y), (x + h, y), (x, y + h), (x + h, y + h)):
                    square(qx, qy, h, depth + 1)
            else:
                if depth < dmin:
                    raise ValueError("leaf above the largest block")
                leaf(x, y, side, depth)

        def tile(x, y, w, h):
            k = min(int(math.floor(math.log2(w))), int(math.floor(math.log2(h))))
            s = 2 ** k
            square(x, y, s, E - k)
            if s < w:
                tile(x + s, y, w - s, h)
            if s < h:
                tile(x, y + s, s, h - s)

        tile(0, 0, W, H)
        padding = len(data) * 8 - bits.pos
        if not 0 <= padding < 8:
            raise ValueError("%d bits after the last leaf" % padding)
        if padding and bits.read(padding) != 0:
            raise ValueError("padding not zero")
        covered = len(leaves)
        if areas[0] != W * H:
            raise ValueError("leaves cover %d of %d pixels" % (areas[0], W * H))
        print("ok leaves=%d bits=%d size=%d" % (covered, bits.pos - padding, len(data)))
        for entry in leaves:
            if entry:
                print("flat %d %d %d %d" % entry)
    except ValueError as fault:
        print("bad %s" % fault)
        sys.exit(1)


main()
