"""Rebuilds the I pictures of H.264 streams from the syntax analyser's
test dump (intra modes and the residual before any clamping) with numpy,
independently of the analyser's C++ code, and compares them with the
pictures ffmpeg decoded. Streams without deblocking and one slice per
picture (every macroblock inside the picture is available).

usage: intra_rebuild.py width height dump yuv [dump yuv ...]
Dump, per I picture: int32 frame, mbWidth, mbHeight; int32 mbType,
i16Mode, chromaMode per macroblock; int32 iMode per 4x4 block (mbWidth*4
per row); int16 residual Y (coded size), U, V (half size each way).
Exits 1 at the first pixel that differs, or when a mode never occurs.
"""
import sys

import numpy as np


def clip1(v):
    return np.clip(v, 0, 255)


def zindex(bx, by):
    return (by // 2) * 8 + (bx // 2) * 4 + (by % 2) * 2 + (bx % 2)


def intra4x4(mode, top, left, corner, have_top, have_left):
    """4x4 prediction; top holds 8 samples (top-right already filled in)."""
    def p(x, y):
        if y == -1:
            return int(corner) if x == -1 else int(top[x])
        return int(left[y])

    pred = np.zeros((4, 4), np.int64)
    for y in range(4):
        for x in range(4):
            if mode == 0:
                v = p(x, -1)
            elif mode == 1:
                v = p(-1, y)
            elif mode == 2:
                if have_top and have_left:
                    v = (int(top[:4].sum()) + int(left.sum()) + 4) >> 3
                elif have_left:
                    v = (int(left.sum()) + 2) >> 2
                elif have_top:
                    v = (int(top[:4].sum()) + 2) >> 2
                else:
                    v = 128
            elif mode == 3:
                if x == 3 and y == 3:
                    v = (p(6, -1) + 3 * p(7, -1) + 2) >> 2
                else:
                    v = (p(x + y, -1) + 2 * p(x + y + 1, -1) + p(x + y + 2, -1) + 2) >> 2
            elif mode == 4:
                if x > y:
                    v = (p(x - y - 2, -1) + 2 * p(x - y - 1, -1) + p(x - y, -1) + 2) >> 2
                elif x < y:
                    v = (p(-1, y - x - 2) + 2 * p(-1, y - x - 1) + p(-1, y - x) + 2) >> 2
                else:
                    v = (p(0, -1) + 2 * p(-1, -1) + p(-1, 0) + 2) >> 2
            elif mode == 5:
                z = 2 * x - y
                if z >= 0 and z % 2 == 0:
                    v = (p(x - (y >> 1) - 1, -1) + p(x - (y >> 1), -1) + 1) >> 1
                elif z >= 0:
                    v = (p(x - (y >> 1) - 2, -1) + 2 * p(x - (y >> 1) - 1, -1) + p(x - (y >> 1), -1) + 2) >> 2
                elif z == -1:
                    v = (p(-1, 0) + 2 * p(-1, -1) + p(0, -1) + 2) >> 2
                else:
                    v = (p(-1, y - 1) + 2 * p(-1, y - 2) + p(-1, y - 3) + 2) >> 2
            elif mode == 6:
                z = 2 * y - x
                if z >= 0 and z % 2 == 0:
                    v = (p(-1, y - (x >> 1) - 1) + p(-1, y - (x >> 1)) + 1) >> 1
                elif z >= 0:
                    v = (p(-1, y - (x >> 1) - 2) + 2 * p(-1, y - (x >> 1) - 1) + p(-1, y - (x >> 1)) + 2) >> 2
                elif z == -1:
                    v = (p(-1, 0) + 2 * p(-1, -1) + p(0, -1) + 2) >> 2
                else:
                    v = (p(x - 1, -1) + 2 * p(x - 2, -1) + p(x - 3, -1) + 2) >> 2
            elif mode == 7:
                if y % 2 == 0:
                    v = (p(x + (y >> 1), -1) + p(x + (y >> 1) + 1, -1) + 1) >> 1
                else:
                    v = (p(x + (y >> 1), -1) + 2 * p(x + (y >> 1) + 1, -1) + p(x + (y >> 1) + 2, -1) + 2) >> 2
            elif mode == 8:
                z = x + 2 * y
                if z < 5 and z % 2 == 0:
                    v = (p(-1, y + (x >> 1)) + p(-1, y + (x >> 1) + 1) + 1) >> 1
                elif z < 5:
                    v = (p(-1, y + (x >> 1)) + 2 * p(-1, y + (x >> 1) + 1) + p(-1, y + (x >> 1) + 2) + 2) >> 2
                elif z == 5:
                    v = (p(-1, 2) + 3 * p(-1, 3) + 2) >> 2
                else:
                    v = p(-1, 3)
            else:
                raise ValueError("intra 4x4 mode %d" % mode)
            pred[y, x] = v
    return pred


def plane_pred(top, left, corner, n, scale):
    """Plane prediction of an n x n block (16 luma, 8 chroma)."""
    half = n // 2
    ext_top = np.concatenate(([corner], top)).astype(np.int64)   # index i -> x = i - 1
    ext_left = np.concatenate(([corner], left)).astype(np.int64)
    h = sum((k + 1) * (ext_top[half + k + 1] - ext_top[half - 2 - k + 1]) for k in range(half))
    v = sum((k + 1) * (ext_left[half + k + 1] - ext_left[half - 2 - k + 1]) for k in range(half))
    a = 16 * (int(left[n - 1]) + int(top[n - 1]))
    b = (scale * int(h) + 32) >> 6
    c = (scale * int(v) + 32) >> 6
    yy, xx = np.mgrid[0:n, 0:n]
    return clip1((a + b * (xx - (half - 1)) + c * (yy - (half - 1)) + 16) >> 5)


def intra16(mode, top, left, corner, have_top, have_left):
    if mode == 0:
        return np.tile(top.astype(np.int64), (16, 1))
    if mode == 1:
        return np.tile(left.astype(np.int64)[:, None], (1, 16))
    if mode == 2:
        if have_top and have_left:
            v = (int(top.sum()) + int(left.sum()) + 16) >> 5
        elif have_left:
            v = (int(left.sum()) + 8) >> 4
        elif have_top:
            v = (int(top.sum()) + 8) >> 4
        else:
            v = 128
        return np.full((16, 16), v, np.int64)
    return plane_pred(top, left, corner, 16, 5)


def chroma(mode, top, left, corner, have_top, have_left):
    if mode == 0:
        pred = np.zeros((8, 8), np.int64)
        for yo in (0, 4):
            for xo in (0, 4):
                st, sl = int(top[xo:xo + 4].sum()) if have_top else 0, int(left[yo:yo + 4].sum()) if have_left else 0
                if (xo, yo) in ((0, 0), (4, 4)):
                    v = ((st + sl + 4) >> 3 if have_top and have_left else (sl + 2) >> 2 if have_left
                         else (st + 2) >> 2 if have_top else 128)
                elif xo == 4:
                    v = (st + 2) >> 2 if have_top else (sl + 2) >> 2 if have_left else 128
                else:
                    v = (sl + 2) >> 2 if have_left else (st + 2) >> 2 if have_top else 128
                pred[yo:yo + 4, xo:xo + 4] = v
        return pred
    if mode == 1:
        return np.tile(left.astype(np.int64)[:, None], (1, 8))
    if mode == 2:
        return np.tile(top.astype(np.int64), (8, 1))
    return plane_pred(top, left, corner, 8, 34)


def neighbours(img, x0, y0, n, top_n):
    """Top (top_n samples), left, corner samples of a block, zeros if missing."""
    top = img[y0 - 1, x0:x0 + top_n].copy() if y0 > 0 else np.zeros(top_n, np.int64)
    left = img[y0:y0 + n, x0 - 1].copy() if x0 > 0 else np.zeros(n, np.int64)
    corner = img[y0 - 1, x0 - 1] if x0 > 0 and y0 > 0 else 0
    return top, left, corner


def rebuild(mbw, mbh, mb_type, i16, cmode, imode, res):
    y_img = np.zeros((mbh * 16, mbw * 16), np.int64)
    c_img = [np.zeros((mbh * 8, mbw * 8), np.int64) for _ in range(2)]
    for mb in range(mbw * mbh):
        mx, my = mb % mbw, mb // mbw
        x0, y0 = mx * 16, my * 16
        t = mb_type[mb]
        if t == 14:
            y_img[y0:y0 + 16, x0:x0 + 16] = 128 + res[0][y0:y0 + 16, x0:x0 + 16]
            for c in range(2):
                c_img[c][my * 8:my * 8 + 8, mx * 8:mx * 8 + 8] = 128 + res[c + 1][my * 8:my * 8 + 8, mx * 8:mx * 8 + 8]
            continue
        if t == 10:
            top, left, corner = neighbours(y_img, x0, y0, 16, 16)
            pred = intra16(i16[mb], top, left, corner, y0 > 0, x0 > 0)
            y_img[y0:y0 + 16, x0:x0 + 16] = clip1(pred + res[0][y0:y0 + 16, x0:x0 + 16])
        elif t == 9:
            for k in range(16):
                bx, by = (k // 4 % 2) * 2 + k % 2, (k // 8) * 2 + (k % 4) // 2
                assert zindex(bx, by) == k
                bx0, by0 = x0 + bx * 4, y0 + by * 4
                have_top, have_left = by0 > 0, bx0 > 0
                if by == 0:
                    have_tr = my > 0 and (bx < 3 or mx < mbw - 1)
                else:
                    have_tr = bx < 3 and zindex(bx + 1, by - 1) < k
                top = np.zeros(8, np.int64)
                if have_top:
                    top[:4] = y_img[by0 - 1, bx0:bx0 + 4]
                    top[4:] = y_img[by0 - 1, bx0 + 4:bx0 + 8] if have_tr else top[3]
                left = y_img[by0:by0 + 4, bx0 - 1].copy() if have_left else np.zeros(4, np.int64)
                corner = y_img[by0 - 1, bx0 - 1] if have_top and have_left else 0
                mode = imode[my * 4 + by, mx * 4 + bx]
                pred = intra4x4(mode, top, left, corner, have_top, have_left)
                y_img[by0:by0 + 4, bx0:bx0 + 4] = clip1(pred + res[0][by0:by0 + 4, bx0:bx0 + 4])
        else:
            raise ValueError("macroblock %d of an I picture has type %d" % (mb, t))
        for c in range(2):
            cx0, cy0 = mx * 8, my * 8
            top, left, corner = neighbours(c_img[c], cx0, cy0, 8, 8)
            pred = chroma(cmode[mb], top, left, corner, cy0 > 0, cx0 > 0)
            c_img[c][cy0:cy0 + 8, cx0:cx0 + 8] = clip1(pred + res[c + 1][cy0:cy0 + 8, cx0:cx0 + 8])
    return y_img, c_img


def main():
    width, height = int(sys.argv[1]), int(sys.argv[2])
    pairs = sys.argv[3:]
    seen_i4, seen_i16, seen_c = np.zeros(9, int), np.zeros(4, int), np.zeros(4, int)
    pictures = 0
    frame_size = width * height * 3 // 2
    for dump_path, yuv_path in zip(pairs[0::2], pairs[1::2]):
        dump = open(dump_path, "rb").read()
        yuv = np.frombuffer(open(yuv_path, "rb").read(), np.uint8)
        pos = 0
        while pos < len(dump):
            frame, mbw, mbh = np.frombuffer(dump, np.int32, 3, pos)
            pos += 12
            mbs = mbw * mbh
            mb_type, i16, cmode = (np.frombuffer(dump, np.int32, mbs, pos + k * 4 * mbs) for k in range(3))
            pos += 12 * mbs
            imode = np.frombuffer(dump, np.int32, mbs * 16, pos).reshape(mbh * 4, mbw * 4)
            pos += 64 * mbs
            res = [np.frombuffer(dump, np.int16, mbs * 256, pos).reshape(mbh * 16, mbw * 16).astype(np.int64)]
            pos += 512 * mbs
            for _ in range(2):
                res.append(np.frombuffer(dump, np.int16, mbs * 64, pos).reshape(mbh * 8, mbw * 8).astype(np.int64))
                pos += 128 * mbs
            y_img, c_img = rebuild(mbw, mbh, mb_type, i16, cmode, imode, res)
            f = yuv[frame * frame_size:(frame + 1) * frame_size]
            planes = [f[:width * height].reshape(height, width),
                      f[width * height:width * height * 5 // 4].reshape(height // 2, width // 2),
                      f[width * height * 5 // 4:].reshape(height // 2, width // 2)]
            ours = [y_img[:height, :width], c_img[0][:height // 2, :width // 2], c_img[1][:height // 2, :width // 2]]
            for k in range(3):
                bad = np.argwhere(ours[k] != planes[k])
                if len(bad):
                    y, x = bad[0]
                    print("%s frame %d plane %d differs at %d,%d: rebuilt %d, ffmpeg %d (%d pixels differ)"
                          % (dump_path, frame, k, x, y, ours[k][y, x], planes[k][y, x], len(bad)))
                    return 1
            for mb in range(mbs):
                if mb_type[mb] == 9:
                    my, mx = mb // mbw, mb % mbw
                    for m in imode[my * 4:my * 4 + 4, mx * 4:mx * 4 + 4].flat:
                        seen_i4[m] += 1
                elif mb_type[mb] == 10:
                    seen_i16[i16[mb]] += 1
                if mb_type[mb] in (9, 10):
                    seen_c[cmode[mb]] += 1
            pictures += 1
    print("pictures %d, intra 4x4 modes %s, intra 16x16 modes %s, chroma modes %s"
          % (pictures, seen_i4.tolist(), seen_i16.tolist(), seen_c.tolist()))
    if pictures == 0 or not (seen_i4.all() and seen_i16.all() and seen_c.all()):
        print("some mode never occurs")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
