"""SciPy as the oracle of the dense Schur form and the shift-invert solver.

Usage: eigen_oracle.py PATH_TO_ORACLE_CLI
"""
import os
import subprocess
import sys
import tempfile

# Threaded BLAS crawls on a loaded machine; the oracle needs none.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")

import numpy as np
import scipy.linalg as la
import scipy.optimize as opt
import scipy.sparse as sp
import scipy.sparse.linalg as sla

cli = sys.argv[1]
failures = []


def check(ok, text):
    if not ok:
        failures.append(text)
        print("FAIL:", text)


def matched_distance(a, b):
    """Largest distance between the eigenvalue sets a and b, best matched."""
    cost = np.abs(a[:, None] - b[None, :])
    rows, cols = opt.linear_sum_assignment(cost)
    return cost[rows, cols].max() if len(rows) else 0.0


def run_schur(a, workdir):
    n = a.shape[0]
    src, dst = os.path.join(workdir, "a.bin"), os.path.join(workdir, "tz.bin")
    with open(src, "wb") as f:
        np.array([n], dtype=np.int64).tofile(f)
        np.asfortranarray(a, dtype=np.complex128).ravel(order="F").tofile(f)
    subprocess.run([cli, "schur", src, dst], check=True)
    data = np.fromfile(dst, dtype=np.complex128)
    return data[: n * n].reshape((n, n), order="F"), data[n * n:].reshape((n, n), order="F")


def schur_cases(rng):
    for n in (1, 2, 5, 50, 150, 300):
        yield f"random {n}", rng.standard_normal((n, n)) + 1j * rng.standard_normal((n, n)), 1e-10
    q, _ = np.linalg.qr(rng.standard_normal((80, 80)) + 1j * rng.standard_normal((80, 80)))
    clustered = np.diag(1 + 1e-8 * np.arange(80) + 1j * 1e-9 * np.arange(80) ** 2)
    yield "clustered", q @ clustered @ q.conj().T, 1e-10
    # Jordan blocks of order 4: the eigenvalues move by about eps^(1/4) |A|.
    jordan = np.diag(np.repeat(np.arange(20.0) + 0.5j, 4)) + np.diag([1.0 if i % 4 != 3 else 0.0 for i in range(79)], 1)
    yield "defective", q @ jordan @ q.conj().T, 1e-3


def check_schur(workdir):
    rng = np.random.default_rng(20261213)
    for name, a, tol in schur_cases(rng):
        t, z = run_schur(a, workdir)
        norm = np.linalg.norm(a)
        check(np.all(np.tril(t, -1) == 0), f"schur {name}: T not triangular")
        backward = np.linalg.norm(a - z @ t @ z.conj().T) / norm
        check(backward <= 1e-13, f"schur {name}: |A - Z T Z^H| = {backward:.2e} |A|")
        ts, _ = la.schur(a, output="complex")
        distance = matched_distance(np.diag(t), np.diag(ts)) / norm
        check(distance <= tol, f"schur {name}: eigenvalues differ from SciPy's by {distance:.2e} |A|")
        print(f"schur {name}: backward {backward:.1e}, eigenvalue distance {distance:.1e}")


def grid_matrix(side):
    """A complex symmetric (non-Hermitian) 5-point operator on a side x side
    grid: the Laplacian plus a lossy linear potential with incommensurate
    slopes, so the low eigenvalues are simple and well conditioned."""
    n = side * side
    lap1 = sp.diags([-np.ones(side - 1), 2 * np.ones(side), -np.ones(side - 1)], [-1, 0, 1])
    eye = sp.identity(side)
    lap = sp.kron(lap1, eye) + sp.kron(eye, lap1)
    x = np.arange(side) / side
    vx = sp.diags((0.02 + 0.002j) * x)
    vy = sp.diags((0.02 * np.sqrt(2) + 0.001j) * x)
    return (lap + sp.kron(vx, eye) + sp.kron(eye, vy)).tocoo().astype(np.complex128)


def run_nearest(a, k, sigma, tol, workdir):
    src, dst = os.path.join(workdir, "m.bin"), os.path.join(workdir, "pairs.bin")
    record = np.dtype([("r", "<i8"), ("c", "<i8"), ("v", "<c16")])
    entries = np.empty(a.nnz, dtype=record)
    entries["r"], entries["c"], entries["v"] = a.row, a.col, a.data
    with open(src, "wb") as f:
        np.array([a.shape[0], a.nnz], dtype=np.int64).tofile(f)
        entries.tofile(f)
    subprocess.run([cli, "nearest", src, dst, str(k), repr(sigma.real), repr(sigma.imag), repr(tol)], check=True)
    with open(dst, "rb") as f:
        count = int(np.fromfile(f, dtype=np.int64, count=1)[0])
        values = np.fromfile(f, dtype=np.complex128, count=count)
        vectors = np.fromfile(f, dtype=np.complex128).reshape((count, a.shape[0]))
    return values, vectors


def check_nearest(workdir):
    for side, sigma in ((317, 0.0), (317, 0.01 + 0.001j)):
        a = grid_matrix(side)
        values, vectors = run_nearest(a, 6, sigma, 1e-11, workdir)
        reference = sla.eigs(a.tocsc(), k=6, sigma=sigma, ncv=40, tol=1e-14, return_eigenvectors=False)
        scale = np.maximum(1.0, np.abs(reference))
        distance = matched_distance(values, reference) / scale.min()
        check(len(values) == 6, f"nearest n={side * side}: {len(values)} pairs")
        check(distance <= 1e-10, f"nearest n={side * side} sigma={sigma}: differs from eigs by {distance:.2e}")
        order = np.abs(values - sigma)
        check(np.all(np.diff(order) >= -1e-12 * order.max()), f"nearest n={side * side}: not nearest first")
        csr = a.tocsr()
        worst = max(np.linalg.norm(csr @ x - v * x) / max(1, abs(v)) for v, x in zip(values, vectors))
        check(worst <= 1e-11, f"nearest n={side * side}: residual {worst:.1e}")
        print(f"nearest n={side * side} sigma={sigma}: distance to eigs {distance:.1e}, residual {worst:.1e}")


with tempfile.TemporaryDirectory() as workdir:
    check_schur(workdir)
    check_nearest(workdir)
sys.exit(1 if failures else 0)
