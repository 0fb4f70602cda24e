"""The raster JSON parses with Python's json, keeps its key order, and every
number reads back as the same double or float32 (non-finite samples as null)."""
import json
import subprocess
import sys

import numpy as np


def main(cli):
    text = subprocess.run([cli], check=True, capture_output=True, text=True).stdout.strip()
    value = json.loads(text)
    checks = [
        (list(value) == ["nx", "ny", "x0", "x1", "y0", "y1", "values"], "key order"),
        (value["nx"] == 5 and value["ny"] == 2, "sizes"),
        (value["x0"] == -1e-7 and value["x1"] == 12345.678, "x range"),
        (value["y0"] == 0.1 and value["y1"] == 0.30000000000000004, "y range"),
        (" " not in text, "compact"),
    ]
    f = np.float32
    want = [f(1.1), f(12.0837), f(-0.0), np.finfo(f).max, f(1e-45), np.finfo(f).tiny, f(1e-30), None, None,
            f(3.4567e10)]
    got = value["values"]
    checks.append((len(got) == len(want), f"{len(got)} values"))
    for i, (g, w) in enumerate(zip(got, want)):
        if w is None:
            checks.append((g is None, f"value {i} is null"))
        else:
            # Reads back as the same float32, sign of zero included.
            checks.append((f(g) == w and np.signbit(f(g)) == np.signbit(w), f"value {i}: {g!r}"))
    failed = [name for ok, name in checks if not ok]
    for name in failed:
        print("FAIL", name)
    print(f"{len(checks) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
