#!/usr/bin/env python3
"""Writes the sample terrain plot file: a hill of a few closed height contours.

The hill is an elliptical mound centred in the sample receptor area 0..5000 x 0..5000; each
outline line is one height contour, closed by repeating its first point. Usage:

    tools/make_hill.py [OUT]   (default examples/drive/ZEPH/TERRAIN/HILL.PLT)
"""
import math
import sys

CENTRE = (2600.0, 2400.0)
AREA = (0.0, 5000.0, 0.0, 5000.0)        # xmin xmax ymin ymax
CONTOURS = [(50, 1600.0, 1100.0), (100, 1100.0, 750.0), (150, 600.0, 400.0)]  # height, a, b
TILT = math.radians(30.0)
POINTS = 36


def outline(a, b):
    pts = []
    for i in range(POINTS):
        t = 2.0 * math.pi * i / POINTS
        x, y = a * math.cos(t), b * math.sin(t)
        pts.append((CENTRE[0] + x * math.cos(TILT) - y * math.sin(TILT),
                    CENTRE[1] + x * math.sin(TILT) + y * math.cos(TILT)))
    pts.append(pts[0])
    return pts


def hill_lines():
    lines = ["RIDGEX", "1 hill1", "Sample hill: three height contours (m above base)",
             str(len(CONTOURS))]
    lines += [str(h) for h, _, _ in CONTOURS]
    lines.append(" ".join(f"{v:.1f}" for v in AREA))
    lines.append("0")
    for _, a, b in CONTOURS:
        pts = outline(a, b)
        lines.append(str(len(pts)))
        lines += [f"{x:.1f} {y:.1f}" for x, y in pts]
        lines.append("0")
    return lines


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "examples/drive/ZEPH/TERRAIN/HILL.PLT"
    with open(out, "w", newline="\r\n") as f:
        f.write("\n".join(hill_lines()) + "\n")


if __name__ == "__main__":
    main()
