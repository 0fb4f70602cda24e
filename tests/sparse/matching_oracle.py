"""Compares the matching's product of moduli with SciPy's optimum on random matrices."""
import subprocess
import sys

import numpy as np
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import min_weight_full_bipartite_matching


def cases(rng):
    out = []
    for k in range(300):
        n = int(rng.integers(1, 40))
        density = rng.uniform(0.05, 0.5)
        mask = rng.random((n, n)) < density
        if k % 3 != 0:  # mostly nonsingular: a random permutation is present
            mask[rng.permutation(n), np.arange(n)] = True
        elif n >= 3:  # structurally singular: three columns share two rows
            mask[rng.permutation(n), np.arange(n)] = True
            cols3 = rng.choice(n, 3, replace=False)
            rows2 = rng.choice(n, 2, replace=False)
            mask[:, cols3] = False
            mask[np.ix_(rows2, cols3)] = True
        rows, cols = np.nonzero(mask)
        mags = 10.0 ** rng.uniform(-8, 8, rows.size)
        phases = rng.uniform(0, 2 * np.pi, rows.size)
        vals = mags * np.exp(1j * phases)
        out.append((n, rows, cols, vals))
    return out


def main():
    rng = np.random.default_rng(20261213)
    mats = cases(rng)
    text = []
    for n, rows, cols, vals in mats:
        text.append(f"{n} {rows.size}")
        order = np.lexsort((rows, cols))
        for t in order:
            text.append(f"{rows[t]} {cols[t]} {float(vals[t].real)!r} {float(vals[t].imag)!r}")
    out = subprocess.run([sys.argv[1]], input="\n".join(text) + "\n", capture_output=True, text=True,
                         check=True).stdout.splitlines()
    if len(out) != len(mats):
        print(f"{len(mats)} matrices sent, {len(out)} lines back")
        sys.exit(1)
    bad = 0
    singular = 0
    for (n, rows, cols, vals), line in zip(mats, out):
        big = 1e300
        cost = np.full((n, n), big)
        cost[rows, cols] = -np.log(np.abs(vals))
        # Shifted to stay positive: every full matching has n edges, so the
        # optimum is the same.
        graph = csr_matrix((cost[rows, cols] + 50.0, (rows, cols)), shape=(n, n))
        try:
            r, c = min_weight_full_bipartite_matching(graph)
            feasible = True
        except ValueError:
            feasible = False
        if not feasible:
            singular += 1
            if not line.startswith("error: invalid the matching: "):
                bad += 1
                print(f"n={n}: SciPy finds no full matching, ours gave {line[:80]}")
            continue
        if line.startswith("error"):
            bad += 1
            print(f"n={n}: ours failed ({line}) where SciPy matched")
            continue
        perm = np.array([int(x) for x in line.split()])
        if sorted(perm.tolist()) != list(range(n)) or np.any(cost[perm, np.arange(n)] >= big):
            bad += 1
            print(f"n={n}: not a matching of stored entries: {perm}")
            continue
        ours = cost[perm, np.arange(n)].sum()
        best = cost[r, c].sum()
        if abs(ours - best) > 1e-9 * max(1.0, abs(best)):
            bad += 1
            print(f"n={n}: sum of -log|a| {ours} versus optimum {best}")
    print(f"{len(mats)} matrices compared ({singular} structurally singular), {bad} mismatches")
    sys.exit(1 if bad or singular < 20 else 0)


if __name__ == "__main__":
    main()
