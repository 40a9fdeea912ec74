#!/usr/bin/python3
"""An independent gridding of receptor files, written step by step from the description of the
analysis (not from the C++ code), used to check `isolyn --grid`.

    barnes_reference.py check ISOLYN WORKDIR   generate receptor files, grid them with ISOLYN
                                               and with this script, compare to 1e-9 relative

Exit status 0 when every file agrees.
"""
import math
import os
import random
import struct
import subprocess
import sys

NGRID = 20
GAMMA = 0.3
D = 0.0064


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def analyse(obs, xmin, ymin, xmax, ymax, d=D):
    """obs: list of (x, y, z). Returns (code, message, grid) with grid[i][j], i along x."""
    d1 = d * ((math.exp((GAMMA - 1.0) * math.log(d)) + 1.0) - math.exp(GAMMA * math.log(d)))
    if not (0.0 < d1 < 1.0):
        return 2, 'resolution parameter "d" out of range', None
    if xmin > xmax or ymin > ymax:
        return 2, "one or more lower boundary greater than upper", None
    xg = [f32(xmin + ((xmax - xmin) / 19.0) * (i - 1)) for i in range(1, 21)]
    yg = [f32(ymin + ((ymax - ymin) / 19.0) * (j - 1)) for j in range(1, 21)]

    def inside(o):
        return xmin <= o[0] < xmax and ymin <= o[1] < ymax

    kept = []
    s = 0.0
    for k in obs:
        if not inside(k):
            continue
        kept.append(k)
        least = 9.999e26
        for other in obs:
            if not inside(other) or (other[0] == k[0] and other[1] == k[1]):
                continue
            r2 = (other[0] - k[0]) ** 2 + (other[1] - k[1]) ** 2
            if r2 < least:
                least = r2
        s += least
    if not kept:
        return 2, "no observation", None
    s = 4.0 * s / len(kept)
    kappa0 = -math.log(d) * s / (math.pi * math.pi)
    kappa1 = GAMMA * kappa0
    cutoff = 20.0 * kappa0
    rdx = 1.0 / (xg[1] - xg[0])
    rdy = 1.0 / (yg[1] - yg[0])
    e = -1.0 / kappa0

    def first_pass(limit, may_widen):
        g = [[0.0] * NGRID for _ in range(NGRID)]
        for j in range(NGRID):
            for i in range(NGRID):
                wsum = vsum = 0.0
                for (x, y, z) in kept:
                    r2 = (xg[i] - x) ** 2 + (yg[j] - y) ** 2
                    if r2 <= limit:
                        w = math.exp(r2 * e)
                        vsum += w * z
                        wsum += w
                if wsum == 0.0 and may_widen:
                    return None
                g[i][j] = vsum / wsum if wsum != 0.0 else 0.0
        return g

    first = first_pass(cutoff, True)
    if first is None:
        first = first_pass(1.0e30, False)
    e = -1.0 / kappa1
    cutoff = 20.0 * kappa0
    grid = [[0.0] * NGRID for _ in range(NGRID)]
    for j in range(NGRID):
        for i in range(NGRID):
            wsum = esum = 0.0
            for (x, y, z) in kept:
                r2 = (xg[i] - x) ** 2 + (yg[j] - y) ** 2
                if r2 > cutoff:
                    continue
                w = math.exp(r2 * e)
                ix = min(max(int((x - xg[0]) * rdx) + 1, 1), 19)
                iy = min(max(int((y - yg[0]) * rdy) + 1, 1), 19)
                ddx = x - xg[ix - 1]
                ddy = y - yg[iy - 1]
                g00 = first[ix - 1][iy - 1]
                g10 = first[ix][iy - 1]
                g01 = first[ix - 1][iy]
                g11 = first[ix][iy]
                f = ((g10 - g00) * ddx * rdx + (g01 - g00) * ddy * rdy
                     + ddx * ddy * rdx * rdy * (g11 - g10 + g00 - g01) + g00)
                esum += w * (z - f)
                wsum += w
            grid[i][j] = first[i][j] + esum / wsum if wsum != 0.0 else first[i][j]
    return 0, "normal completion", grid


def read_values(text):
    """The receptor file as groups of tokens: one list of tokens per line."""
    text = text.replace("\r", "")
    cut = text.find("\x1a")
    if cut >= 0:
        text = text[:cut]
    return [line.split() for line in text.split("\n")]


def grid_file(text):
    """Returns (records, complete) with records as bytes objects of 3240 bytes."""
    lines = read_values(text)
    pos = 0

    def group(count, kinds):
        nonlocal pos
        values = []
        while len(values) < count:
            if pos >= len(lines):
                raise EOFError
            values.extend(lines[pos])
            pos += 1
        values = values[:count]  # the rest of the last line is skipped
        return [int(v) if k == "i" else float(v) for v, k in zip(values, kinds)]

    _, n = group(2, "ii")
    xmin, xmax, ymin, ymax = group(4, "rrrr")
    records = []
    while True:
        flag, year, month, day, hour = group(5, "iiiii")
        if flag == 1:
            return records, True
        obs = [tuple(group(4, "irrr")[1:]) for _ in range(n)]
        code, _, grid = analyse(obs, xmin, ymin, xmax, ymax)
        if code != 0:
            return records, False
        rec = struct.pack("<4h4d", year, month, day, hour, xmin, ymin, xmax, ymax)
        rec += struct.pack("<400d", *[grid[i][j] for i in range(NGRID) for j in range(NGRID)])
        records.append(rec)


def make_file(rng, hours, n, area, spread, outside, crlf, with_ctrl_z, lattice=0):
    """lattice > 0 puts the receptors on a lattice of that many steps per side, so that some
    share a place and some lie exactly on the edges of the area."""
    xmin, xmax, ymin, ymax = area
    lines = ["%d %d" % (rng.randint(0, 99), n), "%g %g %g %g" % (xmin, xmax, ymin, ymax)]
    for h in range(hours):
        lines.append("0 1990 %d %d %d" % (1 + h // 72, 1 + (h // 24) % 3, h % 24))
        sx, sy = rng.uniform(xmin, xmax), rng.uniform(ymin, ymax)
        for k in range(n):
            if rng.random() < outside:
                x = xmax + rng.uniform(0, (xmax - xmin) * 0.1)
                y = rng.uniform(ymin, ymax)
            else:
                x = xmin + (xmax - xmin) * rng.random() * spread
                y = ymin + (ymax - ymin) * rng.random() * spread
            if lattice:
                x = xmin + (xmax - xmin) * rng.randint(0, lattice) / lattice
                y = ymin + (ymax - ymin) * rng.randint(0, lattice) / lattice
            z = 100.0 * math.exp(-((x - sx) ** 2 + (y - sy) ** 2) / (0.1 * (xmax - xmin) ** 2))
            lines.append("%d %.6f %.6f %.6E" % (k + 1, x, y, z))
    lines.append("1 1990 12 31 24")
    sep = "\r\n" if crlf else "\n"
    text = sep.join(lines) + sep
    if with_ctrl_z:
        text += "\x1a"
    return text


CASES = [
    # hours, n, area, spread, outside share, CR LF, Ctrl+Z[, lattice]
    (4, 60, (0, 5000, 0, 5000), 1.0, 0.0, False, False),
    (3, 120, (-250.5, 1300.25, 100, 900), 1.0, 0.2, True, True),
    (2, 40, (0, 100000, 0, 100000), 0.05, 0.0, False, False),  # the first pass is widened
    (3, 7, (0, 10, 0, 20), 1.0, 0.0, False, True),
    (2, 300, (1000, 2000, 5000, 5500), 1.0, 0.1, True, False),
    # on a lattice: receptors at one place, on the lower and left edges (in), on the upper and
    # right edges (out)
    (3, 80, (0, 800, 0, 400), 1.0, 0.0, False, False, 8),
]


def compare(got, want, name):
    if len(got) != len(want):
        print("%s: %d bytes from isolyn, %d expected" % (name, len(got), len(want)))
        return False
    worst = 0.0
    for r in range(len(got) // 3240):
        a, b = got[r * 3240:(r + 1) * 3240], want[r * 3240:(r + 1) * 3240]
        if a[:8] != b[:8]:
            print("%s: record %d: date fields differ" % (name, r))
            return False
        va = struct.unpack("<404d", a[8:])
        vb = struct.unpack("<404d", b[8:])
        for p, q in zip(va, vb):
            scale = max(abs(p), abs(q), 1e-300)
            worst = max(worst, abs(p - q) / scale if abs(p - q) > 1e-300 else 0.0)
    print("%s: %d records, largest relative difference %.3g" % (name, len(got) // 3240, worst))
    return worst <= 1e-9


def check(isolyn, workdir):
    os.makedirs(workdir, exist_ok=True)
    rng = random.Random(20261222)
    ok = True
    for number, case in enumerate(CASES, 1):
        text = make_file(rng, *case)
        chi = os.path.join(workdir, "CASE%d.CHI" % number)
        grd = os.path.join(workdir, "CASE%d.GRD" % number)
        with open(chi, "w", newline="") as f:
            f.write(text)
        run = subprocess.run([isolyn, "--grid", chi, "-o", grd], capture_output=True, text=True)
        records, complete = grid_file(text)
        if run.returncode != (0 if complete else 1):
            print("%s: exit code %d: %s" % (chi, run.returncode, run.stderr))
            ok = False
            continue
        with open(grd, "rb") as f:
            ok = compare(f.read(), b"".join(records), chi) and ok
    return ok


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] != "check":
        sys.exit(__doc__)
    sys.exit(0 if check(sys.argv[2], sys.argv[3]) else 1)
