#!/usr/bin/python3
"""Writes primitives/ResizeLanczosTable.h: the 3-lobe Lanczos window
L(x) = sinc(x) sinc(x/3) sampled at x = k/100, k = 0 ... 300, as single
floats, then four zeros. The zeros at x = 1, 2, 3 are written exactly (the
double sine leaves ~1e-17 there), so a fraction of 0 weighs 0, 0, 1, 0, 0, 0.

Run: /usr/bin/python3 tools/gen_lanczos_table.py > primitives/ResizeLanczosTable.h
"""
import numpy as np

x = np.arange(301, dtype=np.float64) / 100.0
table = (np.sinc(x) * np.sinc(x / 3.0)).astype(np.float32)
table[[100, 200, 300]] = 0.0
values = list(table) + [np.float32(0.0)] * 4

print("/* Written by tools/gen_lanczos_table.py; do not edit. The 3-lobe Lanczos")
print(" * window at x = k/100, k = 0 ... 300, then four zeros. */")
print("#ifndef OSTREL_PRIMITIVES_RESIZELANCZOSTABLE_H")
print("#define OSTREL_PRIMITIVES_RESIZELANCZOSTABLE_H")
print()
print("#define VEK_LANCZOS_TABLE_SIZE 305")
print()
print("static const float vekLanczosTable[VEK_LANCZOS_TABLE_SIZE] = {")
for i in range(0, len(values), 5):
    print("    " + ", ".join("%.9ef" % float(v)
                             for v in values[i:i + 5]) + ",")
print("};")
print()
print("#endif")
