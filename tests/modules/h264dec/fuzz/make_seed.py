# Writes seeds/frame_32x32.bin: one frame of 2x2 macroblocks with every
# per-macroblock record filled, and seeds/frames_16x8_8x16.bin: three such
# frames (the fuzz target changes its view options from frame to frame) of
# 16x8 and 8x16 macroblocks beside intra 16x16 ones of modes 0 and 3
# (python3 make_seed.py).
import struct


def rec(name, fmt, values):
    size = 1 if fmt == 'B' else 4
    payload = b''.join(struct.pack('<' + fmt, v) for v in values)
    return b'DEBuf\n' + name + b'\n' + struct.pack('<II', len(values), size) + payload + b'~' + name + b'\n~DEBuf\n'


def frame(number, mbtype, b8mode, i16mode):
    s = rec(b'FRM_HDR', 'i', [number, 1, 0, 28, 5, 0, 800, 1])
    s += rec(b'Y', 'B', [100] * 1024) + rec(b'U', 'B', [90] * 256) + rec(b'V', 'B', [160] * 256)
    s += rec(b'MBTYPE', 'i', mbtype) + rec(b'B8MODE', 'i', b8mode)
    s += rec(b'B8PDIR', 'i', [0, 1, 2, 0] * 4) + rec(b'I16MODE', 'i', i16mode)
    s += rec(b'IMODE', 'i', [k % 9 for k in range(64)]) + rec(b'MBBITCOUNT', 'i', [10, 20, 30, 40])
    for n in (b'MV0X', b'MV0Y', b'MV1X', b'MV1Y'):
        s += rec(n, 'i', [(k * 7) % 13 - 6 for k in range(64)])
    s += rec(b'SNR', 'f', [30.0, 40.0, 41.0])
    return s + rec(b'Y_DIFF', 'B', [128] * 1024) + rec(b'U_DIFF', 'B', [128] * 256) + rec(b'V_DIFF', 'B', [128] * 256)


header = rec(b'SEQ_HDR', 'i', [32, 32])
open('seeds/frame_32x32.bin', 'wb').write(header + frame(0, [8, 9, 10, 2], [4, 5, 6, 7] + [0] * 12, [0, 1, 2, 3]))
frames = b''.join(frame(k, [10, 10, 3, 2], [10, 10, 10, 10, 10, 10, 10, 10] + [3] * 4 + [2] * 4, [0, 3, 0, 0])
                  for k in range(3))
open('seeds/frames_16x8_8x16.bin', 'wb').write(header + frames)
