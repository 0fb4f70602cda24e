"""Full-vector modes against peers: ours (quarnelite.vector_modes), tidy3d's
local mode solver and EMpy's finite-difference vector solver, on a silicon
strip (n 3.476 in 1.444, 0.5 x 0.22 um, 1.55 um) on three grids, and on a
leaky strip (in air on 1 um of n 1.45 over silicon) with a PML and with the
PML doubled. Prints effective indices, Richardson extrapolations and times.
The peers are installed into this interpreter's environment when missing.

Usage: .venv/bin/python bench/mode/peers.py [--quick] [--leaky]
Figures from a loaded machine are indicative only: the load is printed.
tidy3d's uniform grid here does not put the strip's edges on grid lines
(no sub-pixel averaging without tidy3d-extras), so its indices converge to
a staircased strip; EMpy's solver is the same kind of finite-difference
scheme on the same nodes.
"""
import importlib
import os
import subprocess
import sys
import time

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np


def ensure(module, package):
    try:
        return importlib.import_module(module)
    except ImportError:
        subprocess.run([sys.executable, "-m", "pip", "install", "-q", package], check=True)
        return importlib.import_module(module)


import quarnelite

N_SI, N_OX, WAVELENGTH = 3.476, 1.444, 1.55


def nodes(a, b, fixed, h):
    """Uniform steps of h from a to b through the fixed points (material edges on nodes)."""
    out = [a]
    for target in sorted([p for p in fixed if a < p < b] + [b]):
        count = max(1, int(round((target - out[-1]) / h)))
        out.extend(np.linspace(out[-1], target, count + 1)[1:])
    return np.array(out)


def strip_section(h):
    x = nodes(-1.5, 1.5, [-0.25, 0.25], h)
    y = nodes(-1.2, 1.4, [0.0, 0.22], h)
    xc, yc = (x[:-1] + x[1:]) / 2, (y[:-1] + y[1:]) / 2
    core = (np.abs(xc)[None, :] < 0.25) & (yc[:, None] > 0) & (yc[:, None] < 0.22)
    return x, y, np.where(core, N_SI**2, N_OX**2).astype(complex)


def leaky_section(h, pml):
    """Strip in air on 1 um of n 1.45 over silicon; PML of `pml` um at the bottom of the silicon."""
    x = nodes(-1.5, 1.5, [-0.25, 0.25], h)
    bottom = -1.0 - 0.5 - pml
    y = nodes(bottom, 1.4, [-1.0, 0.0, 0.22], h)
    xc, yc = (x[:-1] + x[1:]) / 2, (y[:-1] + y[1:]) / 2
    eps = np.ones((len(yc), len(xc)), complex)
    eps[(yc < 0)[:, None] & np.ones(len(xc), bool)[None, :]] = 1.45**2
    eps[(yc < -1.0)[:, None] & np.ones(len(xc), bool)[None, :]] = N_SI**2
    core = (np.abs(xc)[None, :] < 0.25) & (yc[:, None] > 0) & (yc[:, None] < 0.22)
    eps[core] = N_SI**2
    return x, y, eps


def ours(x, y, eps, count=2, pml=(0.0, 0.0, 0.0, 0.0), strength=0.0, wavelength=WAVELENGTH, near=None):
    """TE0 and TM0 of the strip: among the modes found, those whose |H| peaks in the strip."""
    modes = quarnelite.vector_modes(x, y, eps, wavelength, count, near, ["zero"] * 4, list(pml), strength, None)
    xc, yc = (x[:-1] + x[1:]) / 2, (y[:-1] + y[1:]) / 2
    core = (np.abs(xc)[None, :] < 0.25) & (yc[:, None] > 0) & (yc[:, None] < 0.22)

    def in_strip(mode):
        power = np.abs(mode["hx"]) ** 2 + np.abs(mode["hy"]) ** 2
        return core.ravel()[np.argmax(power)]

    strip_modes = [m for m in modes if in_strip(m)]
    te = [m for m in strip_modes if m["te_fraction"] >= 0.5]
    tm = [m for m in strip_modes if m["te_fraction"] < 0.5]
    return te[0]["effective_index"] if te else np.nan, tm[0]["effective_index"] if tm else np.nan


def empy(x, y, eps):
    from EMpy.modesolvers.FD import VFDModeSolver

    def epsfunc(xc, yc):
        # EMpy asks with the cell centres along x and y; our map is (ny, nx).
        return eps.T.real if eps.T.shape == (len(xc), len(yc)) else np.full((len(xc), len(yc)), np.nan)

    solver = VFDModeSolver(WAVELENGTH, x, y, epsfunc, "0000").solve(2, 1e-12)
    return [m.neff for m in solver.modes]


def tidy3d_solver(h, freqs, leaky_pml=None, target=2.0):
    td = ensure("tidy3d", "tidy3d")
    from tidy3d.plugins.mode import ModeSolver
    si, ox = td.Medium(permittivity=N_SI**2), td.Medium(permittivity=N_OX**2)
    structures = [td.Structure(geometry=td.Box(center=(0, 0, 0.11), size=(td.inf, 0.5, 0.22)), medium=si)]
    medium = ox
    size, centre = (0, 3.0, 2.6), (0, 0, 0.1)
    options = td.ModeSpec(num_modes=2)
    if leaky_pml is not None:
        medium = td.Medium(permittivity=1.0)
        bottom = -1.5 - leaky_pml
        structures = [td.Structure(geometry=td.Box.from_bounds((-td.inf, -td.inf, -1.0), (td.inf, td.inf, 0.0)),
                                   medium=td.Medium(permittivity=1.45**2)),
                      td.Structure(geometry=td.Box.from_bounds((-td.inf, -td.inf, bottom - 1), (td.inf, td.inf, -1.0)),
                                   medium=si)] + structures
        size, centre = (0, 3.0, 1.4 - bottom), (0, 0, (1.4 + bottom) / 2)
        # Substrate modes crowd the top of the spectrum: look near the strip's modes.
        options = td.ModeSpec(num_modes=2, target_neff=target, num_pml=(0, int(round(leaky_pml / h))))
    sim = td.Simulation(size=(1.0,) + size[1:], center=centre, grid_spec=td.GridSpec.uniform(dl=h),
                        structures=structures, medium=medium, run_time=1e-12,
                        boundary_spec=td.BoundarySpec.all_sides(td.PECBoundary()))
    plane = td.Box(center=centre, size=size)
    return ModeSolver(simulation=sim, plane=plane, mode_spec=options, freqs=list(freqs))


def tidy3d_modes(h, wavelengths=(WAVELENGTH,), leaky_pml=None, target=2.0):
    td = ensure("tidy3d", "tidy3d")
    data = tidy3d_solver(h, [td.C_0 / w for w in wavelengths], leaky_pml, target).solve()
    n = data.n_complex.values  # (frequencies, modes)
    return n


def timed(f, repeat=1):
    best = np.inf
    for _ in range(repeat):
        start = time.perf_counter()
        result = f()
        best = min(best, time.perf_counter() - start)
    return best, result


def richardson(coarse, fine):
    return (4 * fine - coarse) / 3


def main():
    quick = "--quick" in sys.argv
    print("load:", os.getloadavg())
    if "--leaky" not in sys.argv:
        compare_strips(quick)
    leaky(0.04 if quick else 0.02)
    print("load:", os.getloadavg())


def compare_strips(quick):
    grids = (0.04, 0.02) if quick else (0.04, 0.02, 0.01)
    ensure("EMpy", "electromagneticpython")
    print("\nsilicon strip: TE0 and TM0 effective indices")
    results = {"ours": [], "tidy3d": [], "EMpy": []}
    for h in grids:
        x, y, eps = strip_section(h)
        t_ours, (te, tm) = timed(lambda: ours(x, y, eps))
        results["ours"].append((te.real, tm.real))
        t_empy, n_empy = timed(lambda: empy(x, y, eps))
        results["EMpy"].append(tuple(sorted((v.real for v in n_empy[:2]), reverse=True)))
        t_tidy, n_tidy = timed(lambda: tidy3d_modes(h))
        results["tidy3d"].append(tuple(sorted((v.real for v in n_tidy[0][:2]), reverse=True)))
        print(f"h {h}: ours {te.real:.10f} {tm.real:.10f} ({t_ours:.2f} s)  "
              f"EMpy {results['EMpy'][-1][0]:.10f} {results['EMpy'][-1][1]:.10f} ({t_empy:.2f} s)  "
              f"tidy3d {results['tidy3d'][-1][0]:.10f} {results['tidy3d'][-1][1]:.10f} ({t_tidy:.2f} s)  "
              f"tidy3d/ours time {t_tidy / t_ours:.1f}x")
    for name, values in results.items():
        te = richardson(values[-2][0], values[-1][0])
        tm = richardson(values[-2][1], values[-1][1])
        print(f"extrapolated {name}: TE0 {te:.6f} TM0 {tm:.6f}")

    h = grids[0]
    print(f"\n101 wavelengths, 1.5 to 1.6 um, h {h}")
    x, y, eps = strip_section(h)
    wavelengths = np.linspace(1.5, 1.6, 101)
    t_ours, _ = timed(lambda: [ours(x, y, eps, wavelength=w) for w in wavelengths])
    t_tidy, _ = timed(lambda: tidy3d_modes(h, wavelengths))
    print(f"ours {t_ours:.1f} s, tidy3d {t_tidy:.1f} s: tidy3d/ours {t_tidy / t_ours:.1f}x")



def leaky(h):
    print(f"\nleaky strip over silicon, h {h}: Im n_eff (tidy3d: its mode nearest ours)")
    for pml in (0.5, 1.0):
        x, y, eps = leaky_section(h, pml)
        te, tm = ours(x, y, eps, count=24, pml=(0, 0, pml, 0), strength=4.0, near=2.0)
        nearest = []
        for n in (te, tm):
            found = tidy3d_modes(h, leaky_pml=pml, target=n.real)[0]
            nearest.append(found[np.argmin(np.abs(found - n))])
        print(f"PML {pml} um: ours TE0 {te.real:.6f} Im {te.imag:.4e}, TM0 {tm.real:.6f} Im {tm.imag:.4e}; "
              f"tidy3d TE0 {nearest[0].real:.6f} Im {nearest[0].imag:.4e}, "
              f"TM0 {nearest[1].real:.6f} Im {nearest[1].imag:.4e}")


if __name__ == "__main__":
    main()
