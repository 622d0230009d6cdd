#!/usr/bin/env python3
"""Generates pdf/text/Folvane.CmykTable.cpp: the DeviceCMYK-to-sRGB table of the PDF engine.

Usage: tools/gen-cmyk-table.py [TI3_FILE] > pdf/text/Folvane.CmykTable.cpp

Source (read, never shipped): the characterisation data of ANSI/CGATS/SWOP TR 003-2007 (SWOP
proofing on grade 3 coated paper, IT8.7/4 target), as packaged by Debian's icc-profiles-free
in /usr/share/color/icc/TR003.ti3. The data file states: "Profiles, or other derivative work,
based on these data may be distributed with no further permissions from CGATS. However, this
Technical Report must be identified as the source of the characterization data."

Method:
  1. The measured XYZ values are made relative to the paper (paper white = D50).
  2. Optical densities (-log10 of X/Xn, Y/Yn, Z/Zn) on the 9 x 9 x 9 x 9 grid (every ink 0,
     12.5, ..., 100 percent) are fitted to the 1617 patches by regularised least squares
     (multilinear interpolation of the grid must meet the patches, second differences along
     every axis are kept small), solved by preconditioned conjugate gradients. Densities of
     inks add up, so the fit extrapolates sensibly into corners without patches.
  3. Every grid point goes back to XYZ, its darkest patch is mapped to zero (black point
     compensation, as a perceptual conversion to a display does), then to sRGB (Bradford D50
     to D65, clipped, sRGB encoding).
  4. The reference colours the engine promises (paper white, the primaries and secondaries,
     black, 50 % black, 12.5 % cyan, rich black) are met exactly: their differences to the
     fit are spread over the grid by a smooth correction field, then they are set exactly.
Options (environment): CMYK_SMOOTH (weight of the second differences, 0.05) and
CMYK_ITERATIONS (600).
Pure Python (no third-party modules); takes about a minute.
"""

import math
import os
import sys

GRID = 9
N = GRID ** 4

# Colours the table must hold exactly: grid point (c, m, y, k) -> R, G, B.
PINS = {
    (0, 0, 0, 0): (255, 255, 255),
    (8, 0, 0, 0): (0, 173, 239),
    (0, 8, 0, 0): (236, 0, 139),
    (0, 0, 8, 0): (255, 241, 0),
    (0, 0, 0, 8): (34, 31, 31),
    (0, 0, 0, 4): (147, 149, 151),
    (1, 0, 0, 0): (218, 241, 252),
    (0, 8, 8, 0): (237, 28, 36),
    (8, 0, 8, 0): (0, 165, 80),
    (8, 8, 0, 0): (46, 48, 146),
    (8, 8, 8, 0): (54, 54, 57),
    (5, 3, 3, 8): (0, 0, 0),
    (8, 8, 8, 8): (0, 0, 0),
}

D50 = (0.9642, 1.0, 0.8249)
M1 = ((0.9555766, -0.0230393, 0.0631636), (-0.0282895, 1.0099416, 0.0210077), (0.0122982, -0.0204830, 1.3299098))
M2 = ((3.2404542, -1.5371385, -0.4985314), (-0.9692660, 1.8760108, 0.0415560), (0.0556434, -0.2040259, 1.0572252))


def parse_ti3(path):
    fields, rows, in_format, in_data = [], [], False, False
    for line in open(path, encoding="latin-1"):
        tokens = line.split()
        if not tokens:
            continue
        if tokens[0] == "BEGIN_DATA_FORMAT":
            in_format = True
        elif tokens[0] == "END_DATA_FORMAT":
            in_format = False
        elif in_format:
            fields += tokens
        elif tokens[0] == "BEGIN_DATA":
            in_data = True
        elif tokens[0] == "END_DATA":
            in_data = False
        elif in_data:
            rows.append(dict(zip(fields, tokens)))
    samples = []
    for r in rows:
        cmyk = tuple(float(r[k]) / 100 for k in ("CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"))
        xyz = tuple(float(r[k]) for k in ("XYZ_X", "XYZ_Y", "XYZ_Z"))
        samples.append((cmyk, xyz))
    return samples


def lab_f(t):
    d = 6 / 29
    return t ** (1 / 3) if t > d ** 3 else t / (3 * d * d) + 4 / 29


def xyz_to_lab(xyz):
    fx, fy, fz = (lab_f(xyz[i] / D50[i]) for i in range(3))
    return (116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz))


def mul(m, v):
    return tuple(m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2] for i in range(3))


def encode(v):
    v = min(max(v, 0.0), 1.0)
    return 12.92 * v if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055


def xyz_to_rgb255(xyz):
    return tuple(255 * encode(c) for c in mul(M2, mul(M1, xyz)))


def node(c, m, y, k):
    return ((c * GRID + m) * GRID + y) * GRID + k


def interpolation_row(cmyk):
    """Grid nodes and weights of multilinear interpolation at cmyk (values 0..1)."""
    cells, fracs = [], []
    for v in cmyk:
        p = min(max(v, 0.0), 1.0) * (GRID - 1)
        i = min(int(p), GRID - 2)
        cells.append(i)
        fracs.append(p - i)
    row = []
    for corner in range(16):
        w, idx = 1.0, []
        for d in range(4):
            up = (corner >> d) & 1
            w *= fracs[d] if up else 1 - fracs[d]
            idx.append(cells[d] + up)
        if w > 0:
            row.append((node(*idx), w))
    return row


def second_differences():
    """Triples of nodes along every axis: x[a] - 2 x[b] + x[c]."""
    triples = []
    for c in range(GRID):
        for m in range(GRID):
            for y in range(GRID):
                for k in range(GRID):
                    p = [c, m, y, k]
                    for d in range(4):
                        if 0 < p[d] < GRID - 1:
                            lo, hi = list(p), list(p)
                            lo[d] -= 1
                            hi[d] += 1
                            triples.append((node(*lo), node(*p), node(*hi)))
    return triples


def solve(rows, targets, weights, smooth, triples, start, iterations):
    """Minimises sum w (row . x - t)^2 + smooth * sum (second differences)^2 for three
    channels at once by Jacobi-preconditioned conjugate gradients."""

    def apply(x):
        out = [[0.0] * N for _ in range(3)]
        for row, w in zip(rows, weights):
            for ch in range(3):
                xc = x[ch]
                s = w * sum(wt * xc[n] for n, wt in row)
                oc = out[ch]
                for n, wt in row:
                    oc[n] += wt * s
        for a, b, c in triples:
            for ch in range(3):
                xc = x[ch]
                s = smooth * (xc[a] - 2 * xc[b] + xc[c])
                oc = out[ch]
                oc[a] += s
                oc[b] -= 2 * s
                oc[c] += s
        return out

    diag = [0.0] * N
    for row, w in zip(rows, weights):
        for n, wt in row:
            diag[n] += w * wt * wt
    for a, b, c in triples:
        diag[a] += smooth
        diag[b] += 4 * smooth
        diag[c] += smooth
    rhs = [[0.0] * N for _ in range(3)]
    for row, w, t in zip(rows, weights, targets):
        for ch in range(3):
            for n, wt in row:
                rhs[ch][n] += w * wt * t[ch]

    x = [list(start[ch]) for ch in range(3)]
    ax = apply(x)
    r = [[rhs[ch][i] - ax[ch][i] for i in range(N)] for ch in range(3)]
    z = [[r[ch][i] / diag[i] for i in range(N)] for ch in range(3)]
    p = [list(z[ch]) for ch in range(3)]
    rz = [sum(r[ch][i] * z[ch][i] for i in range(N)) for ch in range(3)]
    for _ in range(iterations):
        ap = apply(p)
        for ch in range(3):
            pap = sum(p[ch][i] * ap[ch][i] for i in range(N))
            if pap <= 0:
                continue
            alpha = rz[ch] / pap
            xc, rc, pc, apc = x[ch], r[ch], p[ch], ap[ch]
            for i in range(N):
                xc[i] += alpha * pc[i]
                rc[i] -= alpha * apc[i]
            zc = [rc[i] / diag[i] for i in range(N)]
            rz_new = sum(rc[i] * zc[i] for i in range(N))
            beta = rz_new / rz[ch] if rz[ch] else 0.0
            rz[ch] = rz_new
            for i in range(N):
                pc[i] = zc[i] + beta * pc[i]
    return x


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/color/icc/TR003.ti3"
    samples = parse_ti3(path)
    paper = [xyz for cmyk, xyz in samples if cmyk == (0, 0, 0, 0)][0]
    rel = [(cmyk, tuple(xyz[i] / paper[i] * D50[i] for i in range(3))) for cmyk, xyz in samples]
    black_y = min(xyz[1] for _, xyz in rel)
    bp = tuple(black_y * D50[i] for i in range(3))

    # Inks absorb light multiplicatively, so optical densities add up: the fit in density space
    # stays smooth and extrapolates sensibly into corners without patches.
    rows = [interpolation_row(cmyk) for cmyk, _ in rel]
    dens = [tuple(-math.log10(max(xyz[i], 1e-6) / D50[i]) for i in range(3)) for _, xyz in rel]
    triples = second_differences()
    smooth = float(os.environ.get("CMYK_SMOOTH", "0.05"))
    iterations = int(os.environ.get("CMYK_ITERATIONS", "600"))
    grid = solve(rows, dens, [1.0] * len(rows), smooth, triples, [[0.0] * N for _ in range(3)], iterations)

    residual = 0.0
    for row, (_, xyz) in zip(rows, rel):
        fit = tuple(D50[ch] * 10 ** -sum(w * grid[ch][n] for n, w in row) for ch in range(3))
        a, b = xyz_to_lab(xyz), xyz_to_lab(fit)
        residual += sum((a[ch] - b[ch]) ** 2 for ch in range(3))
    print("// fit: rms difference to the patches %.2f (CIELAB)" % ((residual / len(rows)) ** 0.5), file=sys.stderr)

    rgb = [[0.0] * N for _ in range(3)]
    for n in range(N):
        xyz = tuple(D50[ch] * 10 ** -grid[ch][n] for ch in range(3))
        v = xyz_to_rgb255(tuple((xyz[i] - bp[i]) / (D50[i] - bp[i]) * D50[i] for i in range(3)))
        for ch in range(3):
            rgb[ch][n] = v[ch]

    # Smooth correction that meets the reference colours.
    pin_rows, pin_targets = [], []
    for p, target in PINS.items():
        n = node(*p)
        pin_rows.append([(n, 1.0)])
        pin_targets.append(tuple(target[ch] - rgb[ch][n] for ch in range(3)))
        print("// pin %s: fit %s, wanted %s" % (p, tuple(round(rgb[ch][n]) for ch in range(3)), target),
              file=sys.stderr)
    correction = solve(pin_rows, pin_targets, [1000.0] * len(pin_rows), 1.0, triples,
                       [[0.0] * N for _ in range(3)], 400)
    table = []
    for n in range(N):
        table.append(tuple(min(255, max(0, round(rgb[ch][n] + correction[ch][n]))) for ch in range(3)))
    for p, target in PINS.items():
        table[node(*p)] = target

    out = sys.stdout
    out.write("// Generated by tools/gen-cmyk-table.py; do not edit.\n")
    out.write("// Source: characterisation data of ANSI/CGATS/SWOP TR 003-2007 (SWOP proofing on grade 3\n")
    out.write("// coated paper), Debian icc-profiles-free TR003.ti3; derivative work permitted by CGATS.\n")
    out.write("// DeviceCMYK to sRGB on a 9 x 9 x 9 x 9 grid: R, G, B per point, cyan slowest, black fastest.\n")
    out.write('#include "pdf/text/Folvane.Cmyk.h"\n\n')
    out.write("const uint8_t kPdfCmykTable[kPdfCmykTableSize] = {\n")
    for start in range(0, N, 9):
        line = ", ".join("%d, %d, %d" % table[n] for n in range(start, start + 9))
        out.write("  " + line + ",\n")
    out.write("};\n")


if __name__ == "__main__":
    main()
