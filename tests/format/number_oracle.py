"""Compares the library's shortest plain number text, and its message text
(plain from 1e-9 to below 1e21 in magnitude, with an exponent beyond), with
NumPy's positional and scientific forms."""
import random
import struct
import subprocess
import sys

import numpy as np


def cases():
    rng = random.Random(20261213)
    values = []
    for _ in range(100_000):
        values.append(struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0])
    for _ in range(20_000):  # subnormals
        values.append(struct.unpack("<d", struct.pack("<Q", rng.getrandbits(52)))[0])
    for e in range(-323, 309):  # powers of ten and their neighbours
        p = float(f"1e{e}")
        values += [p, np.nextafter(p, 0.0), np.nextafter(p, np.inf)]
    for _ in range(20_000):  # short decimals, halfway between neighbours
        x = rng.randint(1, 10**rng.randint(1, 17)) * 10.0 ** rng.randint(-30, 30)
        values += [x, (x + np.nextafter(x, np.inf)) / 2]
    for _ in range(20_000):  # doubles of ordinary size
        values.append(rng.uniform(-1e6, 1e6))
    return [v for v in values if np.isfinite(v)]


def main():
    program = sys.argv[1]
    values = cases()
    stdin = "".join(f"{struct.unpack('<Q', struct.pack('<d', v))[0]:016x}\n" for v in values)
    ours = subprocess.run([program], input=stdin, capture_output=True, text=True, check=True).stdout.splitlines()
    if len(ours) != len(values):
        print(f"{len(values)} values sent, {len(ours)} lines back")
        sys.exit(1)
    bad = 0
    for v, line in zip(values, ours):
        plain, message = line.split("\t")
        expected = np.format_float_positional(v, unique=True, trim="-")
        if v != 0 and not 1e-9 <= abs(v) < 1e21:
            # "1e+300" -> "1e300": no plus sign in the exponent.
            expected_message = np.format_float_scientific(v, unique=True, trim="-", exp_digits=1).replace("e+", "e")
        else:
            expected_message = expected
        if (plain, message) != (expected, expected_message):
            bad += 1
            if bad < 10:
                print(f"mismatch for {v!r}: ours {plain!r} and {message!r}, numpy {expected!r} and {expected_message!r}")
    print(f"{len(values)} values compared, {bad} mismatches")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
