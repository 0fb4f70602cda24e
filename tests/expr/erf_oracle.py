"""erf of the expression language against Python's math.erf.

usage: erf_oracle.py ERF_CLI

Points cover the three branches (series below 3, continued fraction to 6.5,
1 beyond), their seams and tiny arguments; the difference must stay within a
few units in the last place. The series multiplies e^(-x^2) by a sum that
grows to e^(x^2), which costs up to 13 ulp just below 3 (1.4e-15 absolute);
the continued fraction and the constant branch agree to 2 ulp.
"""
import math
import random
import subprocess
import sys

random.seed(7)
points = [0.0, 1e-300, 1e-17, 1e-8, 0.1, 0.5, 1.0, 2.0, 2.999999, 3.0, 3.000001, 4.0, 5.0, 6.0, 6.4999, 6.5, 10.0]
points += [random.uniform(0, 7) for _ in range(2000)]
points += [-p for p in points]
text = "".join(f"{p!r}\n" for p in points)
out = subprocess.run([sys.argv[1]], input=text, capture_output=True, text=True, check=True).stdout.split()
assert len(out) == len(points)
worst = 0.0
for p, ours in zip(points, out):
    ours = float(ours)
    want = math.erf(p)
    ulps = abs(ours - want) / math.ulp(want) if want != 0 else abs(ours)
    worst = max(worst, ulps)
    limit = 16 if abs(p) < 3 else 2
    assert ulps <= limit, f"erf({p!r}) = {ours!r}, math.erf gives {want!r} ({ulps:.1f} ulp)"
print(f"ok: {len(points)} points, worst {worst:.1f} ulp")
