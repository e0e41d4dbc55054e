"""Hand-built H.264 CAVLC streams for the analyser's fuzz seeds, for the
syntax libx264 does not write into tiny streams: PCM macroblocks, P_8x8 and
B_8x8 with every sub-macroblock type, B_Direct_16x16, explicit weights with
chroma, unmarking by memory management, scaling lists in both parameter
sets (with their fall-back rules), picture order type 1, a crop that leaves
no picture, data partitioning, size changes between and inside pictures,
constrained intra prediction beside inter macroblocks and an over-long
level prefix; and CABAC streams with PCM macroblocks (written by a small
arithmetic encoder here), which libx264 never sends. Run by
tools/make-h264-seeds.sh:
/usr/bin/python3 h264_hand_seeds.py OUTPUT-FOLDER."""
import os
import re
import sys


class Bits:
    def __init__(self):
        self.b = []

    def u(self, v, n):
        self.b += [(v >> i) & 1 for i in range(n - 1, -1, -1)]

    def ue(self, v):
        x = v + 1
        n = x.bit_length() - 1
        self.u(0, n)
        self.u(x, n + 1)

    def se(self, v):
        self.ue(2 * v - 1 if v > 0 else -2 * v)

    def align(self):
        while len(self.b) % 8:
            self.b.append(0)

    def nal(self, ref, kind):
        self.u(1, 1)
        self.align()
        out, zeros = bytearray([0, 0, 0, 1, ref << 5 | kind]), 0
        for i in range(0, len(self.b), 8):
            byte = int(''.join(map(str, self.b[i:i + 8])), 2)
            if zeros >= 2 and byte <= 3:
                out.append(3)
                zeros = 0
            out.append(byte)
            zeros = zeros + 1 if byte == 0 else 0
        return bytes(out)


def scaling_list(s, values):
    """Writes a list as deltas; [0] alone asks for the default list."""
    last = 8
    for v in values:
        s.se(((v - last + 128) % 256) - 128)
        last = v
        if v == 0:
            break


def sps(sps_id=0, mbw=2, mbh=2, poc_type=0, high=False, chroma=1, lists=None, crop=None, refs=2):
    s = Bits()
    s.u(100 if high else 77, 8)
    s.u(0, 8)
    s.u(30, 8)
    s.ue(sps_id)
    if high:
        s.ue(chroma)
        if chroma == 3:
            s.u(0, 1)
        s.ue(0)
        s.ue(0)
        s.u(0, 1)
        s.u(1 if lists is not None else 0, 1)
        if lists is not None:
            for i in range(12 if chroma == 3 else 8):
                values = lists.get(i)
                s.u(1 if values is not None else 0, 1)
                if values is not None:
                    scaling_list(s, values)
    s.ue(0)  # log2_max_frame_num - 4
    s.ue(poc_type)
    if poc_type == 0:
        s.ue(0)  # log2_max_pic_order_cnt_lsb - 4
    elif poc_type == 1:
        s.u(0, 1)
        s.se(-2)
        s.se(1)
        s.ue(3)
        for offset in (2, 4, -1):
            s.se(offset)
    s.ue(refs)
    s.u(0, 1)
    s.ue(mbw - 1)
    s.ue(mbh - 1)
    s.u(1, 1)  # frames only
    s.u(1, 1)  # 8x8 inference
    s.u(1 if crop else 0, 1)
    if crop:
        for c in crop:
            s.ue(c)
    s.u(0, 1)
    return s.nal(3, 7)


def pps(pps_id=0, sps_id=0, weighted=False, transform8x8=False, lists=None, refs=1, chroma=1, constrained=False,
        cabac=False):
    p = Bits()
    p.ue(pps_id)
    p.ue(sps_id)
    p.u(1 if cabac else 0, 1)
    p.u(0, 1)
    p.ue(0)
    p.ue(refs - 1)
    p.ue(refs - 1)
    p.u(1 if weighted else 0, 1)
    p.u(1 if weighted else 0, 2)
    p.se(0)
    p.se(0)
    p.se(0)
    p.u(1, 1)
    p.u(1 if constrained else 0, 1)
    p.u(0, 1)
    if transform8x8 or lists is not None:
        p.u(1 if transform8x8 else 0, 1)
        p.u(1 if lists is not None else 0, 1)
        if lists is not None:
            for i in range(6 + ((2 if chroma != 3 else 6) if transform8x8 else 0)):
                values = lists.get(i)
                p.u(1 if values is not None else 0, 1)
                if values is not None:
                    scaling_list(p, values)
        p.se(1)
    return p.nal(3, 8)


P, B, I = 0, 1, 2


def slice_header(kind, idr, frame, poc, ref, first_mb=0, pps_id=0, spatial=True, refs=None, weights=None,
                 mmco=None, poc_type=0, cabac=False):
    s = Bits()
    s.ue(first_mb)
    s.ue(kind + 5)
    s.ue(pps_id)
    s.u(frame, 4)
    if idr:
        s.ue(0)
    if poc_type == 0:
        s.u(poc, 4)
    elif poc_type == 1:
        s.se(poc)
    if kind == B:
        s.u(1 if spatial else 0, 1)
    if kind != I:
        s.u(1 if refs else 0, 1)
        if refs:
            s.ue(refs - 1)
            if kind == B:
                s.ue(refs - 1)
        s.u(0, 1)
        if kind == B:
            s.u(0, 1)
    if weights:
        s.ue(5)
        s.ue(4)
        for lst in range(2 if kind == B else 1):
            for k in range(weights):
                s.u(1, 1)
                s.se(40 + k)
                s.se(-3)
                s.u(1, 1)
                for c in range(2):
                    s.se(20 - c)
                    s.se(c + 1)
    if ref:
        if idr:
            s.u(0, 1)
            s.u(0, 1)
        elif mmco:
            s.u(1, 1)
            for op, diff in mmco:
                s.ue(op)
                if op == 1:
                    s.ue(diff)
            s.ue(0)
        else:
            s.u(0, 1)
    if cabac and kind != I:
        s.ue(0)  # cabac_init_idc
    s.se(0)
    s.ue(1)
    if cabac:
        while len(s.b) % 8:
            s.b.append(1)  # cabac_alignment_one_bit
    return s


def intra_dc(s, offset=0, level=3):
    """I_16x16 with DC prediction and one luma DC coefficient (level 2..7)."""
    s.ue(offset + 3)
    s.ue(0)
    s.se(0)
    s.u(5, 6)
    s.u(1, 2 * level - 3)
    s.u(1, 1)


def pcm(s, offset, level):
    s.ue(offset + 25)
    s.align()
    for k in range(384):
        s.u((level + k * 7) & 0xff, 8)


P_PARTS = {0: 1, 1: 2, 2: 2, 3: 4}
B_SUB_PRED = [0, 1, 2, 3, 1, 1, 2, 2, 3, 3, 1, 2, 3]
B_SUB_PARTS = [0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 4, 4, 4]


def p_8x8(s, subs, mb_type=3, refs=1):
    s.ue(mb_type)
    for t in subs:
        s.ue(t)
    if mb_type == 3 and refs > 1:
        for k in range(4):
            s.ue(k % refs) if refs > 2 else s.u(1 - k % 2, 1)
    for k, t in enumerate(subs):
        for part in range(P_PARTS[t]):
            s.se(k - part)
            s.se(part + 1)
    s.ue(0)  # no coded blocks


def b_8x8(s, subs):
    s.ue(22)
    for t in subs:
        s.ue(t)
    for lst in range(2):
        for k, t in enumerate(subs):
            if (B_SUB_PRED[t] >> lst) & 1:
                for part in range(B_SUB_PARTS[t]):
                    s.se(lst + part)
                    s.se(-k)
    s.ue(0)


def i_picture(frame=0, idr=True, mbs=4, pps_id=0):
    s = slice_header(I, idr, frame, 0, True, pps_id=pps_id)
    for m in range(mbs):
        intra_dc(s, 0, 2 + m)
    return s.nal(3, 5 if idr else 1)


def p_16x16(s, dx, dy):
    s.ue(0)
    s.se(dx)
    s.se(dy)
    s.ue(0)


def cabac_init_table():
    """m, n per context: I slices, then cabac_init_idc 0..2, read from the
    analyser's own table."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                        '../modules/video/h264/programs/analyser/CabacContexts.cpp')
    text = open(path).read()
    text = text[text.index('kInit['):text.index('};')]
    text = re.sub(r'//[^\n]*', '', text)
    pairs = [(int(m), int(n)) for m, n in re.findall(r'\{(-?\d+), (-?\d+)\}', text)]
    return [pairs[k * 460:(k + 1) * 460] for k in range(4)]


def cabac_engine_tables():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                        '../modules/video/h264/programs/analyser/CabacEngine.h')
    text = open(path).read()
    lps_text = text[text.index('kCabacRangeLps[64][4] = {'):]
    lps_text = lps_text[:lps_text.index('};')]
    values = [int(v) for v in re.findall(r'\d+', lps_text.split('=', 1)[1])]
    lps = [values[4 * k:4 * k + 4] for k in range(64)]
    trans_text = text[text.index('kCabacNextStateLps[64] = {'):]
    trans_text = trans_text[:trans_text.index('};')]
    trans = [int(v) for v in re.findall(r'\d+', trans_text.split('=', 1)[1])]
    return lps, trans


class Cabac:
    """The standard's arithmetic encoder over a Bits, with the contexts of a
    slice at SliceQP 26."""
    LPS, TRANS = None, None

    def __init__(self, bits, table):
        if Cabac.LPS is None:
            Cabac.LPS, Cabac.TRANS = cabac_engine_tables()
        self.bits = bits
        self.ctx = []
        for m, n in table:
            pre = min(max(((m * 26) >> 4) + n, 1), 126)
            self.ctx.append([63 - pre, 0] if pre <= 63 else [pre - 64, 1])
        self.start()

    def start(self):
        self.low, self.range, self.outstanding, self.first = 0, 510, 0, True

    def put(self, b):
        if self.first:
            self.first = False
        else:
            self.bits.b.append(b)
        self.bits.b += [1 - b] * self.outstanding
        self.outstanding = 0

    def renorm(self):
        while self.range < 256:
            if self.low < 256:
                self.put(0)
            elif self.low >= 512:
                self.low -= 512
                self.put(1)
            else:
                self.low -= 256
                self.outstanding += 1
            self.range <<= 1
            self.low <<= 1

    def decision(self, c, b):
        state, mps = self.ctx[c]
        lps = Cabac.LPS[state][(self.range >> 6) & 3]
        self.range -= lps
        if b != mps:
            self.low += self.range
            self.range = lps
            if state == 0:
                mps = 1 - mps
            state = Cabac.TRANS[state]
        else:
            state = min(state + 1, 62)
        self.ctx[c] = [state, mps]
        self.renorm()

    def terminate(self, b):
        self.range -= 2
        if b:
            self.low += self.range
            self.range = 2
            self.renorm()
            self.put((self.low >> 9) & 1)
            self.bits.u(((self.low >> 7) & 3) | 1, 2)
        else:
            self.renorm()

    def pcm(self, level):
        """mb_type's terminating bin for I_PCM, then the samples; the engine starts again."""
        self.terminate(1)
        self.bits.align()
        for k in range(384):
            self.bits.u((level + k * 7) & 0xff, 8)
        self.start()

    def end_slice(self, kind):
        self.terminate(1)
        self.bits.b.pop()  # the last bit written is the stop bit, which nal() adds
        return self.bits.nal(3 if kind == I else 2, 5 if kind == I else 1)


out = sys.argv[1]
streams = {}

# PCM macroblocks in I, P and B slices of one-macroblock pictures.
b = sps(mbw=1, mbh=1) + pps()
i = slice_header(I, True, 0, 0, True)
pcm(i, 0, 16)
b += i.nal(3, 5)
p = slice_header(P, False, 1, 4, True)
p.ue(0)
pcm(p, 5, 90)
b += p.nal(2, 1)
s = slice_header(B, False, 2, 2, False)
s.ue(0)
pcm(s, 23, 200)
b += s.nal(0, 1)
streams['pcm-ipb'] = b

# P_8x8 and P_8x8ref0 with every sub type, over two references.
b = sps(refs=2) + pps() + i_picture()
p = slice_header(P, False, 1, 2, True)
for m in range(4):
    p.ue(0)
    p_16x16(p, m, -m)
b += p.nal(2, 1)
p = slice_header(P, False, 2, 4, True, refs=2)
p.ue(0)
p_8x8(p, [0, 1, 2, 3], 3, refs=2)
p.ue(0)
p_8x8(p, [3, 2, 1, 0], 4, refs=2)
p.ue(0)
p_8x8(p, [1, 1, 2, 2], 3, refs=2)
p.ue(1)
b += p.nal(2, 1)
streams['p8x8-subtypes'] = b

# B_8x8 with every sub type and B_Direct_16x16, spatial and temporal.
for spatial in (True, False):
    b = sps() + pps() + i_picture()
    p = slice_header(P, False, 1, 4, True)
    for m in range(4):
        p.ue(0)
        p_16x16(p, 2 * m - 3, m)
    b += p.nal(2, 1)
    s = slice_header(B, False, 2, 2, False, spatial=spatial)
    for subs in ([0, 1, 2, 3], [4, 5, 6, 7], [8, 9, 10, 11], [12, 0, 3, 12]):
        s.ue(0)
        b_8x8(s, subs)
    b += s.nal(0, 1)
    s = slice_header(B, False, 2, 1, False, spatial=spatial)
    s.ue(0)
    s.ue(0)  # B_Direct_16x16
    s.ue(0)
    s.ue(2)  # two skipped (direct)
    s.ue(0)
    s.ue(0)
    b += s.nal(0, 1)
    streams['b8x8-' + ('spatial' if spatial else 'temporal')] = b

# Explicit weights with chroma in P and B, then unmarking by memory management.
b = sps(refs=3) + pps(weighted=True) + i_picture()
for f in (1, 2):
    p = slice_header(P, False, f, 2 * f, True, weights=1)
    for m in range(4):
        p.ue(0)
        p_16x16(p, f, m)
    b += p.nal(2, 1)
s = slice_header(B, False, 3, 3, False, weights=1)
s.ue(4)
b += s.nal(0, 1)
p = slice_header(P, False, 3, 8, True, weights=1, mmco=[(1, 0), (1, 1)])
p.ue(4)
b += p.nal(2, 1)
p = slice_header(P, False, 4, 10, True, weights=1, mmco=[(5, 0)])
p.ue(4)
b += p.nal(2, 1)
streams['weights-unmarking'] = b

# Scaling lists: the sequence's (present, default, fallen back) and the
# picture's over them, with the 8x8 transform; then 4:4:4's extra lists.
flat = [16] * 16
ramp = [8 + k for k in range(16)]
ramp8 = [6 + k // 2 for k in range(64)]
b = sps(high=True, lists={0: ramp, 1: [0], 3: flat, 6: ramp8}) + \
    pps(transform8x8=True, lists={0: flat, 2: [0], 4: ramp, 7: ramp8}) + i_picture()
b += pps(pps_id=1, lists={1: ramp, 5: [0]}) + i_picture(pps_id=1)
b += sps(sps_id=1, high=True, chroma=3, lists={0: ramp, 9: ramp8, 11: [0]})
b += pps(pps_id=2, sps_id=1, transform8x8=True, lists={8: ramp8, 10: [0]}, chroma=3)
streams['scaling-lists'] = b

# Odd headers: picture order type 1, a crop that leaves no picture, a data
# partition, a picture whose second slice names another size, and a
# coefficient whose level prefix is too long.
b = sps(poc_type=1) + pps()
s = slice_header(I, True, 0, 0, True, poc_type=1)
intra_dc(s)
b += s.nal(3, 5)
b += sps(sps_id=2, crop=[20, 20, 0, 0]) + pps(pps_id=3, sps_id=2) + i_picture(pps_id=3)
b += bytes([0, 0, 0, 1, 0x62, 0x88, 0x80])
b += sps(sps_id=3, mbw=3, mbh=2) + pps(pps_id=4, sps_id=3) + sps() + pps()
s = slice_header(I, True, 0, 0, True)
intra_dc(s)
intra_dc(s)
b += s.nal(3, 5)
s = slice_header(I, True, 0, 0, True, first_mb=2, pps_id=4)
intra_dc(s)
b += s.nal(3, 5)
s = slice_header(I, True, 0, 2, True)
s.ue(3)
s.ue(0)
s.se(0)
s.u(5, 6)
s.u(0, 40)
b += s.nal(3, 5)
streams['odd-headers'] = b

# Sizes that change under the analyser: a B picture whose co-located
# picture is of the old size, and a sequence resent between two slices of
# one picture.
b = sps() + pps() + i_picture()
p = slice_header(P, False, 1, 4, True)
for m in range(4):
    p.ue(0)
    p_16x16(p, m, 1)
b += p.nal(2, 1)
b += sps(mbw=3, mbh=2)
s = slice_header(B, False, 2, 2, False)
s.ue(6)
b += s.nal(0, 1)
s = slice_header(I, True, 0, 0, True)
intra_dc(s)
intra_dc(s)
b += s.nal(3, 5) + sps()
s = slice_header(I, True, 0, 0, True, first_mb=2)
intra_dc(s)
b += s.nal(3, 5)
streams['size-changes'] = b

# Constrained intra prediction: an intra 4x4 macroblock beside inter ones
# predicts its modes as DC.
b = sps() + pps(constrained=True) + i_picture()
p = slice_header(P, False, 1, 2, True)
p.ue(0)
p_16x16(p, 1, 1)
p.ue(0)
p.ue(5)  # I_NxN in a P slice
for k in range(16):
    p.u(k % 2, 1)
    if k % 2 == 0:
        p.u(k % 8, 3)
p.ue(0)
p.ue(3)  # coded_block_pattern 0 of an intra macroblock
p.ue(2)
b += p.nal(2, 1)
streams['constrained-intra'] = b

# CABAC: PCM macroblocks between intra 16x16 ones (DC prediction, nothing
# coded) in an I slice of 2x2 macroblocks, then in a P slice beside skipped
# macroblocks.
init = cabac_init_table()
b = sps(mbw=2, mbh=2) + pps(cabac=True)
e = Cabac(slice_header(I, True, 0, 0, True, cabac=True), init[0])
for m in range(4):
    if m in (0, 3):
        # mb_type I_PCM: its first bin by the neighbours that are not I_NxN.
        e.decision(3 + (m % 2 == 1) + (m >= 2), 1)
        e.pcm(30 + 60 * m)
    else:
        e.decision(3 + (m % 2 == 1) + (m >= 2), 1)  # I_16x16_2_0_0
        e.terminate(0)
        e.decision(6, 0)  # no luma AC
        e.decision(7, 0)  # no chroma
        e.decision(9, 1)  # prediction mode 2 (DC)
        e.decision(10, 0)
        e.decision(64 + 0, 0)  # intra_chroma_pred_mode 0 (neighbours PCM or 16x16 with mode 0)
        e.decision(60, 0)  # mb_qp_delta 0
        e.decision(85 + 3, 0)  # luma DC not coded: both neighbours PCM or unavailable
    if m < 3:
        e.terminate(0)
b += e.end_slice(I)
e = Cabac(slice_header(P, False, 1, 2, True, cabac=True), init[1])
e.decision(11, 1)  # macroblock 0 skipped
e.terminate(0)
e.decision(11 + 0, 0)  # macroblock 1: P prefix 1, intra suffix I_PCM
e.decision(14, 1)
e.decision(17, 1)
e.pcm(77)
e.terminate(0)
e.decision(11 + 0, 1)  # macroblocks 2 and 3 skipped
e.terminate(0)
e.decision(11 + 1, 1)
b += e.end_slice(P)
streams['cabac-pcm'] = b

for name, data in streams.items():
    with open(f'{out}/hand-{name}.264', 'wb') as f:
        f.write(data)
