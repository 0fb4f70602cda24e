"""Time per wavelength of the two-dimensional FDFD solver beside ceviche.

Runs bench_fdfd_solver2d on 1 thread and on all of them, then ceviche
(fdfd_ez / fdfd_hz, SciPy's SuperLU underneath) on the same cells, PML
thickness and port mode sources, one process per solver so that each peak
memory is its own. ceviche rebuilds and factorises its matrix for every port
it drives; ours factorises once per wavelength and reuses the analysis over
the sweep. ceviche is installed from PyPI into the work tree's .venv when it
is missing (nowhere else).

Usage: ceviche_compare.py PATH_TO_bench_fdfd_solver2d [--unknowns=1e5]
           [--geometries=straight,bend] [--fields=hz] [--wavelengths=2]
Figures depend on the machine's load: the load average is printed beside them.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

# SuperLU is sequential; threaded BLAS underneath it only fights the other
# processes of a loaded machine (a 1e4-cell solve went from 0.1 s to minutes).
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
VENV_PYTHON = os.path.join(ROOT, ".venv", "bin", "python")


def ensure_ceviche():
    try:
        import ceviche  # noqa: F401
        return
    except ImportError:
        pass
    if os.path.realpath(sys.prefix) != os.path.realpath(os.path.join(ROOT, ".venv")):
        os.execv(VENV_PYTHON, [VENV_PYTHON] + sys.argv)
    subprocess.run([sys.executable, "-m", "pip", "install", "-q", "ceviche"], check=True)


def ceviche_case(prefix, field, wavelengths):
    """Runs in a child process: prints seconds per wavelength and peak RSS."""
    import numpy as np
    import ceviche
    from ceviche import modes

    header = open(prefix + ".txt").read().split()
    nx, ny, dx, npml = int(header[0]), int(header[1]), float(header[2]), int(header[3])
    columns = [int(c) for c in header[4:]]
    eps = np.fromfile(prefix + ".eps", dtype=np.float64).reshape(ny, nx).T.copy()  # ceviche: [x, y]
    dl = dx * 1e-6
    solver = ceviche.fdfd_hz if field == "hz" else ceviche.fdfd_ez
    for w in range(wavelengths):
        wavelength = (1.55 + 0.01 * w) * 1e-6
        omega = 2 * np.pi * ceviche.constants.C_0 / wavelength
        start = time.perf_counter()
        for column in columns:
            source = modes.insert_mode(omega, dl, column, slice(npml, ny - npml), eps, m=1)
            simulation = solver(omega, dl, eps, [npml, npml])
            simulation.solve(source)
        print(f"ceviche {1.55 + 0.01 * w:.2f} {time.perf_counter() - start:.3f}", flush=True)
    # VmHWM: the peak of this process image (ru_maxrss may carry the parent's).
    peak = next(line for line in open("/proc/self/status") if line.startswith("VmHWM:"))
    print(f"peak_rss_mb {float(peak.split()[1]) / 1024:.0f}")


def ours(binary, geometry, unknowns, field, wavelengths, threads, prefix):
    args = [binary, f"--geometry={geometry}", f"--unknowns={unknowns}", f"--field={field}",
            f"--wavelengths={wavelengths}", f"--write-device={prefix}"]
    if threads:
        args.append(f"--threads={threads}")
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    print(out, end="")
    totals = [float(line.split()[7]) for line in out.splitlines() if re.match(r"^\s+\d+\.\d\d\s", line)]
    rss = float(re.search(r"peak_rss_mb (\S+)", out).group(1))
    return totals, rss


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--ceviche-case":
        ceviche_case(sys.argv[2], sys.argv[3], int(sys.argv[4]))
        return
    ensure_ceviche()
    binary = sys.argv[1]
    options = dict(a[2:].split("=", 1) for a in sys.argv[2:])
    sizes = options.get("unknowns", "1e5").split(",")
    geometries = options.get("geometries", "straight,bend").split(",")
    fields = options.get("fields", "hz").split(",")
    wavelengths = int(options.get("wavelengths", "2"))
    print("load average:", open("/proc/loadavg").read().split()[:3], "cores:", os.cpu_count())
    rows = []
    with tempfile.TemporaryDirectory() as workdir:
        for size in sizes:
            for geometry in geometries:
                for field in fields:
                    prefix = os.path.join(workdir, f"{geometry}_{field}_{size}")
                    one, one_rss = ours(binary, geometry, size, field, wavelengths, 1, prefix)
                    every, every_rss = ours(binary, geometry, size, field, wavelengths, 0, prefix)
                    out = subprocess.run([sys.executable, __file__, "--ceviche-case", prefix, field, str(wavelengths)],
                                         check=True, capture_output=True, text=True).stdout
                    peer = [float(line.split()[2]) for line in out.splitlines() if line.startswith("ceviche ")]
                    peer_rss = float(re.search(r"peak_rss_mb (\S+)", out).group(1))
                    rows.append((size, geometry, field, one, every, peer, one_rss, every_rss, peer_rss))
    print("load average:", open("/proc/loadavg").read().split()[:3])
    print(f"{'unknowns':>9} {'device':>9} {'field':>5} {'ours 1t s':>10} {'ours all s':>10} {'ceviche s':>10} "
          f"{'x(1t)':>6} {'x(all)':>6} {'RSS MB 1t/all/ceviche':>22}")
    for size, geometry, field, one, every, peer, r1, ra, rp in rows:
        # Per wavelength of the sweep: the mean over all its wavelengths.
        o1, oa, p = sum(one) / len(one), sum(every) / len(every), sum(peer) / len(peer)
        print(f"{size:>9} {geometry:>9} {field:>5} {o1:10.3f} {oa:10.3f} {p:10.3f} {p / o1:6.1f} {p / oa:6.1f} "
              f"{r1:8.0f}/{ra:.0f}/{rp:.0f}")


main()
