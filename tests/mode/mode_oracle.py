"""SciPy as the oracle of the full-vector operator and its eigenvalues.

Usage: mode_oracle.py PATH_TO_MODE_ORACLE_CLI
"""
import os
import subprocess
import sys
import tempfile

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")

import numpy as np
import scipy.sparse as sp
import scipy.sparse.linalg as sla

cli = sys.argv[1]
with tempfile.TemporaryDirectory() as workdir:
    path = os.path.join(workdir, "operator.bin")
    subprocess.run([cli, path], check=True)
    raw = open(path, "rb").read()

offset = 0


def take(dtype, count):
    global offset
    values = np.frombuffer(raw, dtype=dtype, count=count, offset=offset)
    offset += values.nbytes
    return values


n, count = take(np.int64, 2)
record = np.dtype([("row", np.int64), ("column", np.int64), ("value", np.complex128)])
entries = take(record, count)
sigma = take(np.complex128, 1)[0]
k = take(np.int64, 1)[0]
ours = take(np.complex128, k)
assert offset == len(raw), "trailing bytes in the oracle file"

# Repeated positions add up, as in the solver.
a = sp.coo_matrix((entries["value"], (entries["row"], entries["column"])), shape=(n, n)).tocsc()
values = sla.eigs(a, k=int(k), sigma=sigma, which="LM", return_eigenvectors=False, tol=1e-13)
values = values[np.argsort(np.abs(values - sigma))]
failures = []
for mine, theirs in zip(ours, values):
    error = abs(mine - theirs) / abs(theirs)
    print(f"{mine:.12g}  scipy {theirs:.12g}  relative {error:.1e}")
    if not error <= 1e-10:
        failures.append(mine)
if len(ours) != k or failures:
    print("FAIL: eigenvalues differ from scipy eigs(sigma=...)")
    sys.exit(1)
print(f"ok: {k} eigenvalues of an operator of {n} unknowns agree with SciPy to 1e-10")
