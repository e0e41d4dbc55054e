#!/usr/bin/python3
"""Generates the table files of data/tables: Lloyd-Max quantizers (.sqt),
their rate-distortion tables (.sqp) and the QMF filters (.fcs).

Run with Debian's interpreter, which sees numpy and scipy:
    /usr/bin/python3 tools/tablegen/tablegen.py data/tables
The output depends only on the code, so the test suite regenerates the
tables into a scratch folder and compares them byte for byte.
"""
import argparse
import heapq
import math
import os
import sys

import numpy as np
import scipy.optimize as so
import scipy.special as sp

FAMILY = "mlqpw"
# pdf name -> shape c of the generalized Gaussian density.
SHAPES = {"gg050": 0.5, "gg075": 0.75, "gg100": 1.0, "gg200": 2.0}
# Level counts of the Huffman performance table; the fixed-length table
# uses the powers of two; the DPCM coder adds 2^b - 1 counts.
HUFF_LEVELS = list(range(2, 33)) + [48, 64, 96, 128, 192, 256]
FLC_LEVELS = [2 ** b for b in range(1, 9)]
DPCM_LEVELS = [2, 3, 4, 7, 8, 15, 16, 31, 32, 63, 64]
ALL_LEVELS = sorted(set(HUFF_LEVELS) | set(FLC_LEVELS) | set(DPCM_LEVELS))

# Filters: name -> length. All share one stopband edge so that longer
# filters are plainly better; qmf02 is the exact two-tap average.
FILTERS = [("qmf02", 2), ("qmf08a", 8), ("qmf12a", 12), ("qmf16b", 16), ("qmf24c", 24), ("qmf32e", 32)]
STOPBAND_EDGE = 0.64  # in units of pi
STOPBAND_WEIGHT = 0.1

GENERATOR = "tools/tablegen/tablegen.py"


# ---------------------------------------------------------------- quantizers
class GenGauss:
    """Unit-variance generalized Gaussian density of shape c."""

    def __init__(self, c):
        self.c = c
        self.eta = math.sqrt(math.gamma(3.0 / c) / math.gamma(1.0 / c))
        self.m1 = math.gamma(2.0 / c) / (2.0 * self.eta * math.gamma(1.0 / c))

    def tail(self, x):
        """P(X > x) for x >= 0 (x may be inf)."""
        u = np.power(self.eta * np.asarray(x, dtype=float), self.c)
        return 0.5 * sp.gammaincc(1.0 / self.c, u)

    def tail_moment(self, x):
        """Integral of t f(t) over t > x, for x >= 0."""
        u = np.power(self.eta * np.asarray(x, dtype=float), self.c)
        return self.m1 * sp.gammaincc(2.0 / self.c, u)

    def companding_thresholds(self, quantiles):
        """Points where the density f^(1/3), the high-rate optimum point
        density, reaches the given two-sided central masses."""
        eta3 = self.eta * 3.0 ** (-1.0 / self.c)
        u = sp.gammaincinv(1.0 / self.c, np.asarray(quantiles))
        return np.power(u, 1.0 / self.c) / eta3


def centroids(pdf, lower, upper):
    mass = pdf.tail(lower) - pdf.tail(upper)
    moment = pdf.tail_moment(lower) - pdf.tail_moment(upper)
    return moment / mass, mass


def design_positive_half(pdf, levels):
    """Lloyd-Max conditions on the positive half of a symmetric quantizer.
    Returns the positive thresholds (ascending; for an even count the first
    is 0), the positive reconstruction levels and their probabilities."""
    m = levels // 2
    odd = levels % 2 == 1
    # Unknowns: the positive thresholds that are not fixed (0 for even counts).
    if odd:
        q = (2.0 * np.arange(m) + 1.0) / levels
    else:
        q = np.arange(1, m) / m
    free = pdf.companding_thresholds(q) if len(q) else np.zeros(0)

    def edges(free):
        lower = free if odd else np.concatenate([[0.0], free])
        upper = np.concatenate([lower[1:], [np.inf]])
        return lower, upper

    def step(free):
        lower, upper = edges(free)
        y, _ = centroids(pdf, lower, upper)
        if odd:
            mids = np.concatenate([[0.0], y])
            return 0.5 * (mids[:-1] + mids[1:])
        return 0.5 * (y[:-1] + y[1:])

    if len(free):
        # Lloyd iterations for a safe start, then Newton-type polishing.
        for _ in range(200):
            free = step(free)
        sol = so.root(lambda t: step(t) - t, free, method="hybr", options={"xtol": 1e-14})
        cand = sol.x
        if np.all(np.diff(cand) > 0) and cand[0] > 0 and np.max(np.abs(step(cand) - cand)) < 1e-11:
            free = cand
        else:
            for _ in range(200000):
                nxt = step(free)
                if np.max(np.abs(nxt - free)) < 1e-13:
                    free = nxt
                    break
                free = nxt
    lower, upper = edges(free)
    y, mass = centroids(pdf, lower, upper)
    # The two Lloyd-Max conditions must hold before anything is written.
    mids = np.concatenate([[0.0], y]) if odd else y
    if len(free) and np.max(np.abs(0.5 * (mids[:-1] + mids[1:])[-len(free):] - free)) > 1e-9:
        raise RuntimeError("no Lloyd-Max design for %d levels" % levels)
    if np.any(np.diff(y) <= 0) or np.any(mass <= 0):
        raise RuntimeError("degenerate design for %d levels" % levels)
    return lower, y, mass


def lloyd_max(c, levels):
    """Levels, lower thresholds (t[0] unused), probabilities, distortion."""
    pdf = GenGauss(c)
    lower, y_pos, p_pos = design_positive_half(pdf, levels)
    if levels % 2 == 1:
        p0 = 1.0 - 2.0 * float(np.sum(p_pos))
        y = np.concatenate([-y_pos[::-1], [0.0], y_pos])
        p = np.concatenate([p_pos[::-1], [p0], p_pos])
        t = np.concatenate([[-np.inf], -lower[::-1], lower])
    else:
        y = np.concatenate([-y_pos[::-1], y_pos])
        p = np.concatenate([p_pos[::-1], p_pos])
        t = np.concatenate([[-np.inf], -lower[:0:-1], lower])
    distortion = 1.0 - float(np.sum(p * y * y))
    return y, t, p, distortion


def huffman_lengths(p):
    """Code lengths of a Huffman code; ties go to the earlier entry."""
    if len(p) == 1:
        return [0]
    heap = [(float(pi), i, [i]) for i, pi in enumerate(p)]
    heapq.heapify(heap)
    lengths = [0] * len(p)
    order = len(p)
    while len(heap) > 1:
        pa, _, a = heapq.heappop(heap)
        pb, _, b = heapq.heappop(heap)
        for s in a + b:
            lengths[s] += 1
        heapq.heappush(heap, (pa + pb, order, a + b))
        order += 1
    return lengths


def canonical_code(lengths):
    """Prefix-free code words with the given lengths, shortest first."""
    order = sorted(range(len(lengths)), key=lambda i: (lengths[i], i))
    words = [""] * len(lengths)
    code = 0
    prev = lengths[order[0]]
    for rank, i in enumerate(order):
        if rank:
            code = (code + 1) << (lengths[i] - prev)
        prev = lengths[i]
        words[i] = format(code, "0%db" % lengths[i]) if lengths[i] else ""
    return words


def fmt_rate(r):
    return "%.6f" % r


def fmt_dist(d):
    return "%.6e" % d


def quantizer_file(pdf_name, levels):
    c = SHAPES[pdf_name]
    y, t, p, dist = lloyd_max(c, levels)
    lengths = huffman_lengths(p)
    words = canonical_code(lengths)
    rate = float(np.sum(p * np.array(lengths)))
    lines = [
        "/* Lloyd-Max quantizer of %d levels for a unit-variance generalized Gaussian pdf"
        " of shape c = %.2f (%s), made by %s. Header values: the rate (mean length of the"
        " Huffman code words below, in bits) and the distortion (mean square error for"
        " unit variance). Per level: reconstruction level, lower decision threshold"
        " (unused for the first level), probability and Huffman code word. */"
        % (levels, c, pdf_name, GENERATOR),
        "SQ",
        "%s %s" % (fmt_rate(rate), fmt_dist(dist)),
        "%d" % levels,
    ]
    for i in range(levels):
        ti = "-1.0e+30" if i == 0 else "%.8f" % t[i]
        lines.append("%.8f %s %.8e %s" % (y[i], ti, p[i], words[i]))
    return "\n".join(lines) + "\n", rate, dist


def perf_file(pdf_name, kind, rows):
    """rows: (levels, rate, distortion). Keeps the rows no other row beats in
    both rate and distortion, by increasing rate, so that rates strictly
    increase and distortions strictly decrease down the table (for peaked
    pdfs an odd level count can beat the even count above it)."""
    kept = []
    for L, r, d in sorted(rows, key=lambda row: (float(fmt_rate(row[1])), float(fmt_dist(row[2])))):
        if kept and not (float(fmt_rate(r)) > float(fmt_rate(kept[-1][1])) and
                         float(fmt_dist(d)) < float(fmt_dist(kept[-1][2]))):
            continue
        kept.append((L, r, d))
    what = {"flc": "fixed-length code words (rate log2 of the level count)",
            "huff": "Huffman code words (rate the mean code length)"}[kind]
    lines = [
        "/* Rate and distortion of the Lloyd-Max quantizers %s_%s_NNNN.sqt with %s,"
        " for a unit-variance generalized Gaussian pdf of shape c = %.2f, made by %s."
        " Rows: levels, rate in bits per sample, mean square error. */"
        % (FAMILY, pdf_name, what, SHAPES[pdf_name], GENERATOR),
        "SQ",
        "%d" % len(kept),
    ]
    for L, r, d in kept:
        lines.append("%d %s %s" % (L, fmt_rate(r), fmt_dist(d)))
    return "\n".join(lines) + "\n"


# ------------------------------------------------------------------- filters
def design_qmf(taps):
    """Symmetric even-length lowpass minimising the reconstruction ripple
    (|H(w)|^2 + |H(pi - w)|^2 - 1) plus weighted stopband energy; taps sum to 1."""
    if taps == 2:
        return np.array([0.5, 0.5])
    grid = 1024
    half = np.arange(taps // 2)
    delay = (taps - 1) / 2.0 - half
    w = (np.arange(grid) + 0.5) * (np.pi / 2) / grid
    C = 2 * np.cos(np.outer(w, delay))
    Cm = 2 * np.cos(np.outer(np.pi - w, delay))
    ws = STOPBAND_EDGE * np.pi
    S = 2 * np.cos(np.outer(ws + (np.arange(grid) + 0.5) * (np.pi - ws) / grid, delay))
    weight = math.sqrt(STOPBAND_WEIGHT)

    def residual(x):
        A, Am = C @ x, Cm @ x
        return np.concatenate([A * A + Am * Am - 1, weight * (S @ x)])

    def jacobian(x):
        A, Am = C @ x, Cm @ x
        return np.vstack([2 * A[:, None] * C + 2 * Am[:, None] * Cm, weight * S])

    m = np.arange(taps) - (taps - 1) / 2.0
    start = 0.55 * np.sinc(0.55 * m) * np.kaiser(taps, 4.0)
    start /= start.sum()
    sol = so.least_squares(residual, start[: taps // 2], jac=jacobian, method="lm",
                           xtol=1e-15, ftol=1e-15, gtol=1e-15, max_nfev=100000)
    h = np.concatenate([sol.x, sol.x[::-1]])
    return h / h.sum()


def qmf_figures(h):
    """Reconstruction ripple (dB) and stopband attenuation (dB) on a dense grid."""
    w = np.linspace(0, np.pi, 8193)
    H = np.abs(np.exp(-1j * np.outer(w, np.arange(len(h)))) @ h)
    ripple = np.max(np.abs(10 * np.log10(H ** 2 + H[::-1] ** 2)))
    atten = -20 * np.log10(np.max(H[w >= STOPBAND_EDGE * np.pi]))
    return ripple, atten


def filter_file(name, taps):
    h = design_qmf(taps)
    text = ["%.12f" % v for v in h]
    # Figures of the taps as written, so that a reader recomputes the same.
    written = np.array([float(v) for v in text])
    ripple, atten = qmf_figures(written)
    how = ("the exact two-tap average (perfect reconstruction)" if taps == 2 else
           "a design that minimises the reconstruction ripple plus %.2f times the stopband"
           " energy above %.2f pi" % (STOPBAND_WEIGHT, STOPBAND_EDGE))
    lines = [
        "/* Symmetric %d-tap QMF lowpass, taps summing to 1, made by %s: %s."
        " Reconstruction ripple %.4f dB; stopband attenuation %.2f dB from %.2f pi. */"
        % (taps, GENERATOR, how, ripple, atten, STOPBAND_EDGE),
        "FIRQMF",
        "1",
        "%d" % taps,
    ]
    lines += text
    lines += ["1", "1.0"]
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------- main
def write(outdir, name, text):
    with open(os.path.join(outdir, name), "w", newline="\n") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("outdir")
    args = ap.parse_args()
    os.makedirs(args.outdir, exist_ok=True)

    for pdf_name in SHAPES:
        figures = {}
        for L in ALL_LEVELS:
            text, rate, dist = quantizer_file(pdf_name, L)
            figures[L] = (rate, dist)
            write(args.outdir, "%s_%s_%04d.sqt" % (FAMILY, pdf_name, L), text)
        write(args.outdir, "%s_%s_huff.sqp" % (FAMILY, pdf_name),
              perf_file(pdf_name, "huff", [(L, *figures[L]) for L in HUFF_LEVELS]))
        write(args.outdir, "%s_%s_flc.sqp" % (FAMILY, pdf_name),
              perf_file(pdf_name, "flc", [(L, math.log2(L), figures[L][1]) for L in FLC_LEVELS]))
    for name, taps in FILTERS:
        write(args.outdir, name + ".fcs", filter_file(name, taps))
    return 0


if __name__ == "__main__":
    sys.exit(main())
