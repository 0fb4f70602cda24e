"""Checks the natural spline against SciPy and the built-in materials against
their published formulas and tables, evaluated in exact arithmetic."""
import random
import subprocess
import sys
from decimal import Decimal, getcontext
from fractions import Fraction

import numpy as np
from scipy.interpolate import CubicSpline

SILICON = [
    (1.2, 3.5167), (1.22, 3.5133), (1.24, 3.5102), (1.26, 3.5072), (1.28, 3.5043), (1.3, 3.5016),
    (1.32, 3.499), (1.34, 3.4965), (1.36, 3.4941), (1.38, 3.4918), (1.4, 3.4896), (1.45, 3.4845),
    (1.5, 3.4799), (1.55, 3.4757), (1.6, 3.4719), (1.65, 3.4684), (1.7, 3.4653), (1.8, 3.4597),
    (1.9, 3.455), (2.0, 3.451), (2.25, 3.4431), (2.5, 3.4375), (2.75, 3.4334), (3.0, 3.4302),
    (4.0, 3.4229), (5.0, 3.4195), (6.0, 3.4177), (7.0, 3.4165), (8.0, 3.4158), (9.0, 3.4153),
    (10.0, 3.415), (11.0, 3.4147), (12.0, 3.4145), (13.0, 3.4144), (14.0, 3.4142),
]

# Published Sellmeier forms: n^2 = 1 + sum B l^2 / (l^2 - C^2), decimal strings.
SELLMEIER = {
    "SiO2": [("0.6961663", "0.0684043"), ("0.4079426", "0.1162414"), ("0.8974794", "9.896161")],
    "Si3N4": [("3.0249", "0.1353406"), ("40314", "1239.842")],
}


def spline_cases(rng):
    cases = [([1.0, 2.0], [3.0, 5.0]), ([0.5, 0.7, 1.9], [1.0, -2.0, 0.25])]
    cases.append(([w for w, _ in SILICON], [n for _, n in SILICON]))
    for size in (4, 7, 30, 200):
        x = np.cumsum([rng.uniform(0.01, 1.0) for _ in range(size)]) + rng.uniform(0.1, 2.0)
        y = [rng.uniform(-3.0, 3.0) for _ in range(size)]
        cases.append((list(x), y))
    return cases


def queries(rng, x):
    span = x[-1] - x[0]
    q = list(x)  # every knot, the last one included
    q += [rng.uniform(x[0], x[-1]) for _ in range(200)]
    q += [x[0] - 0.1 * span, x[-1] + 0.1 * span]  # extrapolation with the end cubics
    return q


def exact_index(name, wavelength):
    getcontext().prec = 50
    l2 = Fraction(wavelength) ** 2
    eps = Fraction(1)
    for b, c in SELLMEIER[name]:
        eps += Fraction(b) * l2 / (l2 - Fraction(c) ** 2)
    return float((Decimal(eps.numerator) / Decimal(eps.denominator)).sqrt())


def main():
    program = sys.argv[1]
    rng = random.Random(20261213)
    commands, expected = [], []
    for x, y in spline_cases(rng):
        q = queries(rng, x)
        fmt = lambda v: " ".join(repr(float(t)) for t in v)
        commands.append(f"spline {len(x)} {fmt(x)} {fmt(y)} {len(q)} {fmt(q)}")
        s = CubicSpline(x, y, bc_type="natural", extrapolate=True)
        scale = max(abs(v) for v in y)
        for t in q:
            expected.append(("spline", float(s(t)), float(s(t, 1)), scale))
    for name in ("SiO2", "Si3N4"):
        for w in (1.55, 0.31, 1.0, 3.7):
            commands.append(f"index {name} {w!r}")
            expected.append(("index", exact_index(name, w), name, w))
    commands.append("index Si 1.55")
    expected.append(("index", 3.4757, "Si", 1.55))

    out = subprocess.run([program], input="\n".join(commands) + "\n", capture_output=True, text=True, check=True)
    lines = out.stdout.splitlines()
    assert len(lines) == len(expected), (len(lines), len(expected))
    bad = 0
    for line, case in zip(lines, expected):
        a, b = (float(t) for t in line.split())
        if case[0] == "spline":
            _, value, slope, scale = case
            # Relative to the data's size: SciPy's banded solver rounds differently.
            ok = abs(a - value) <= 1e-13 * max(abs(value), scale) and abs(b - slope) <= 1e-13 * max(abs(slope), scale)
        else:
            _, n, name, w = case
            ok = abs(a - n) <= 1e-15 * n and b == 0.0
        if not ok:
            bad += 1
            if bad < 10:
                print(f"mismatch {case}: ours {a!r} {b!r}")
    print(f"{len(expected)} values compared, {bad} mismatches")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
