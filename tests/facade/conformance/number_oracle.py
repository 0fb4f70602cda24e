"""Checks the conformance number form against one built from Python's repr.

The expected text takes repr's shortest digits and lays them out by the
decimal exponent e of the first digit: plain for -5 <= e <= 15 (integral
values keep ".0"), otherwise "d.ddde+x"; non-finite values are null. Every
text must also read back through json.loads to the same bits.
"""
import json
import math
import random
import struct
import subprocess
import sys


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def expected(x):
    if not math.isfinite(x):
        return "null"
    sign = "-" if math.copysign(1.0, x) < 0 else ""
    if x == 0:
        return sign + "0.0"
    mantissa, _, exponent = repr(abs(x)).partition("e")
    whole, _, fraction = mantissa.partition(".")
    digits = whole + fraction
    first = len(digits) - len(digits.lstrip("0"))
    e = len(whole) - 1 - first + int(exponent or 0)
    d = digits.strip("0")
    if -5 <= e <= 15:
        if e < 0:
            body = "0." + "0" * (-e - 1) + d
        elif len(d) > e + 1:
            body = d[: e + 1] + "." + d[e + 1 :]
        else:
            body = d + "0" * (e + 1 - len(d)) + ".0"
    else:
        body = d[0] + ("." + d[1:] if len(d) > 1 else "") + "e" + ("+" if e >= 0 else "-") + str(abs(e))
    return sign + body


def cases():
    rng = random.Random(20261214)
    values = []
    for _ in range(60_000):  # any bit pattern: every exponent, subnormals, NaNs
        values.append(struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0])
    for _ in range(20_000):  # around the switch between the two layouts
        values.append(rng.uniform(1, 10) * 10.0 ** rng.randint(-8, 18) * rng.choice((1, -1)))
    for _ in range(20_000):  # short decimals and integral values
        values.append(rng.randint(0, 10 ** rng.randint(1, 17)) * 10.0 ** rng.randint(-7, 5))
    for e in range(-7, 18):  # the powers of ten at both ends of the plain range
        p = float(f"1e{e}")
        values += [p, -p, math.nextafter(p, 0.0), math.nextafter(p, math.inf)]
    values += [0.0, -0.0, math.inf, -math.inf, math.nan, 0.1 + 0.2, 5e-324, 1.7976931348623157e308]
    return values


def main():
    values = cases()
    stdin = "".join(f"{bits(v):016x}\n" for v in values)
    ours = subprocess.run([sys.argv[1]], input=stdin, capture_output=True, text=True, check=True).stdout.splitlines()
    if len(ours) != len(values):
        print(f"{len(values)} values sent, {len(ours)} lines back")
        sys.exit(1)
    bad = 0
    for v, text in zip(values, ours):
        want = expected(v)
        back = json.loads(text)
        same = back is None if want == "null" else isinstance(back, float) and bits(back) == bits(v)
        if text != want or not same:
            bad += 1
            if bad < 10:
                print(f"mismatch for {v!r}: ours {text!r}, expected {want!r}")
    print(f"{len(values)} values compared, {bad} mismatches")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
