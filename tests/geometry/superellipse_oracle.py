"""Superellipse area and perimeter against SciPy: the area by the gamma
function, the perimeter by adaptive quadrature of the arc length."""
import subprocess
import sys

import numpy as np
from scipy import integrate, special


def area(a, b, n):
    return 4 * a * b * special.gamma(1 + 1 / n) ** 2 / special.gamma(1 + 2 / n)


def quarter_part(X, Y, Z, n):
    # The curve x = Z (1 - (y/Y)^n)^(1/n) for y in [0, X]: its arc length.
    def integrand(y):
        s = y / Y
        slope = (Z / Y) * s ** (n - 1) * (1 - s**n) ** (1 / n - 1)
        return np.sqrt(1 + slope * slope)

    value, _ = integrate.quad(integrand, 0, X, epsabs=0, epsrel=2e-14, limit=500)
    return value


def perimeter(a, b, n):
    k = 2 ** (-1 / n)
    return 4 * (quarter_part(k * b, b, a, n) + quarter_part(k * a, a, b, n))


def main(cli):
    failures = 0
    for a, b, n in [(1, 1, 2), (2, 1, 1.5), (1, 3, 2.5), (1.5, 0.7, 3), (1, 1, 4), (2, 0.5, 6), (1, 1, 1.2)]:
        out = subprocess.run([cli, str(a), str(b), str(n)], check=True, capture_output=True, text=True).stdout
        got_area, got_perimeter = map(float, out.split())
        want_area, want_perimeter = area(a, b, n), perimeter(a, b, n)
        for name, got, want in [("area", got_area, want_area), ("perimeter", got_perimeter, want_perimeter)]:
            rel = abs(got - want) / want
            ok = rel <= 1e-12
            failures += not ok
            print(f"{'ok' if ok else 'FAIL'} {name} a={a} b={b} n={n}: {got!r} vs {want!r} (rel {rel:.2e})")
    print(f"{7 * 2 - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
