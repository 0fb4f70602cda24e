"""SciPy's sparse direct solver as the oracle of the two-dimensional FDFD
solve: the same assembled operator and right-hand side through spsolve.

Usage: fdfd_oracle.py PATH_TO_ORACLE_CLI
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

NAMES = ["H along z, PML", "E along z, PML", "H along z, Bloch x"]


def main():
    failures = []
    with tempfile.TemporaryDirectory() as workdir:
        path = os.path.join(workdir, "cases.bin")
        subprocess.run([sys.argv[1], path], check=True)
        data = open(path, "rb").read()
    offset = 0

    def take(dtype, count):
        nonlocal offset
        array = np.frombuffer(data, dtype=dtype, count=count, offset=offset)
        offset += array.nbytes
        return array

    cases = int(take(np.int64, 1)[0])
    if cases != len(NAMES):
        failures.append(f"{cases} cases written, {len(NAMES)} expected")
    for name in NAMES[:cases]:
        n, count = (int(v) for v in take(np.int64, 2))
        record = np.dtype([("row", np.int64), ("column", np.int64), ("value", np.complex128)])
        triplets = take(record, count)
        b = take(np.complex128, n)
        x = take(np.complex128, n)
        a = sp.coo_matrix((triplets["value"], (triplets["row"], triplets["column"])), shape=(n, n)).tocsc()
        reference = sla.spsolve(a, b)
        difference = np.max(np.abs(x - reference)) / np.max(np.abs(reference))
        residual = np.linalg.norm(a @ x - b) / np.linalg.norm(b)
        print(f"{name}: n {n}, |x - spsolve| {difference:.1e} max|x|, residual {residual:.1e}")
        if not difference <= 1e-10:
            failures.append(f"{name}: differs from spsolve by {difference:.2e}")
        if not residual <= 1e-12:
            failures.append(f"{name}: residual {residual:.2e}")
    if offset != len(data):
        failures.append(f"{len(data) - offset} bytes left unread")
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)


main()
