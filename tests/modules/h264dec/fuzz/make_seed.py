# Writes seeds/frame_32x32.bin: one frame of 2x2 macroblocks with every
# per-macroblock record filled (python3 make_seed.py).
import struct


def rec(name, fmt, values):
    size = 1 if fmt == 'B' else 4
    payload = b''.join(struct.pack('<' + fmt, v) for v in values)
    return b'DEBuf\n' + name + b'\n' + struct.pack('<II', len(values), size) + payload + b'~' + name + b'\n~DEBuf\n'


s = rec(b'SEQ_HDR', 'i', [32, 32]) + rec(b'FRM_HDR', 'i', [0, 1, 0, 28, 5, 0, 800, 1])
s += rec(b'Y', 'B', [100] * 1024) + rec(b'U', 'B', [90] * 256) + rec(b'V', 'B', [160] * 256)
s += rec(b'MBTYPE', 'i', [8, 9, 10, 2]) + rec(b'B8MODE', 'i', [4, 5, 6, 7] + [0] * 12)
s += rec(b'B8PDIR', 'i', [0, 1, 2, 0] * 4) + rec(b'I16MODE', 'i', [0, 1, 2, 3])
s += rec(b'IMODE', 'i', [k % 9 for k in range(64)]) + rec(b'MBBITCOUNT', 'i', [10, 20, 30, 40])
for n in (b'MV0X', b'MV0Y', b'MV1X', b'MV1Y'):
    s += rec(n, 'i', [(k * 7) % 13 - 6 for k in range(64)])
s += rec(b'SNR', 'f', [30.0, 40.0, 41.0])
s += rec(b'Y_DIFF', 'B', [128] * 1024) + rec(b'U_DIFF', 'B', [128] * 256) + rec(b'V_DIFF', 'B', [128] * 256)
open('seeds/frame_32x32.bin', 'wb').write(s)
